#include "platform/qt/QtKeychainStore.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace veltrane {
namespace {

const QString kService = QStringLiteral("veltrane");
const QString kKey = QStringLiteral("push-key");

// A push key is one short line. What another program left under our name
// in any other shape is no key of ours.
constexpr qsizetype kMostKeyBytes = 1024;

bool LooksLikeKey(const QByteArray& key) {
  if (key.isEmpty() || key.size() > kMostKeyBytes) return false;
  for (char c : key)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Starts a job that deletes itself once it has finished: destroying a job
// while the keyring still works on it would leave the keyring's answer a
// dangling target, so no owner of ours may hold it.
template <typename Job, typename OnFinished>
void StartJob(std::unique_ptr<Job> job, QObject& context, OnFinished onFinished) {
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(kKey);
  QObject::connect(job.get(), &QKeychain::Job::finished, &context, onFinished);
  job.release()->start();
}

}  // namespace

void QtKeychainStore::Read(ReadDone done) {
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(kService);
  StartJob(std::move(job), context_, [done = std::move(done)](QKeychain::Job* finished) {
    auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
    if (read->error() == QKeychain::NoError) {
      const QByteArray key = read->textData().toUtf8();
      if (LooksLikeKey(key)) {
        done(Found::kKey, key.toStdString());
      } else {
        done(Found::kNoKey, {});
      }
    } else if (read->error() == QKeychain::EntryNotFound) {
      done(Found::kNoKey, {});
    } else {
      done(Found::kNoKeyring, {});
    }
  });
}

void QtKeychainStore::Write(const std::string& key, ChangeDone done) {
  auto job = std::make_unique<QKeychain::WritePasswordJob>(kService);
  job->setTextData(QString::fromStdString(key));
  StartJob(std::move(job), context_, [done = std::move(done)](QKeychain::Job* finished) {
    done(finished->error() == QKeychain::NoError);
  });
}

void QtKeychainStore::Remove(ChangeDone done) {
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(kService);
  StartJob(std::move(job), context_, [done = std::move(done)](QKeychain::Job* finished) {
    done(finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound);
  });
}

}  // namespace veltrane
