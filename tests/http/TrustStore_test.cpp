/*
 * Checks how a store of trusted certificates is built from a CA file, extra PEM text or both, and
 * which inputs give no store at all. A simulated shop started with TLS supplies a real test CA,
 * and OpenSSL's object list tells how many certificates went in. The last test takes the same
 * rules through TransportSettings, where a file is named instead of text.
 */
#include "http/TrustStore.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "http/TransportSettings.h"
#include "shopsim/ShopSimulator.h"

namespace veltrane {
namespace {

// The get0 call lends a list that the store still owns, so nothing is freed here.
int CertificatesIn(const TrustStore& trust) {
  return sk_X509_OBJECT_num(X509_STORE_get0_objects(trust.Get()));
}

// The PEM frame is well formed but its content is far too short for a certificate, so this tests
// parsing, unlike text with no PEM at all.
constexpr const char* kNotACertificate =
    "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";

class TrustStoreTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running without a shop.
  void SetUp() override { ASSERT_TRUE(shop_.Start({.tls = true})); }
  ShopSimulator shop_;
};

TEST_F(TrustStoreTest, HoldsTheSystemCasAndTheExtraOnes) {
  const auto extraAlone = TrustStore::Build({}, shop_.CaPem());
  ASSERT_NE(extraAlone, nullptr);
  EXPECT_EQ(CertificatesIn(*extraAlone), 1);
  // The same certificate twice counts once and is no failure.
  const auto twice = TrustStore::Build({}, shop_.CaPem() + shop_.CaPem());
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(CertificatesIn(*twice), 1);

  // The checks above need only the shop's CA, so they still run on a machine without a system
  // bundle; everything below needs one.
  if (SystemCaFile().empty() || access(SystemCaFile().c_str(), R_OK) != 0)
    GTEST_SKIP() << "no system CA bundle here";
  const auto system = SystemTrustStore();
  ASSERT_NE(system, nullptr);
  EXPECT_GT(CertificatesIn(*system), 10);
  EXPECT_EQ(SystemTrustStore(), system) << "built once for the process";
  const auto both = TrustStore::Build(SystemCaFile(), shop_.CaPem());
  ASSERT_NE(both, nullptr);
  // One more, because the shop's CA is not among the system's own.
  EXPECT_EQ(CertificatesIn(*both), CertificatesIn(*system) + 1);
}

TEST_F(TrustStoreTest, NothingUsableGivesNoStore) {
  EXPECT_EQ(TrustStore::Build({}, kNotACertificate), nullptr);
  EXPECT_EQ(TrustStore::Build({}, "no PEM at all"), nullptr);
  EXPECT_EQ(TrustStore::Build("/nonexistent/ca.pem", {}), nullptr);
  // An unreadable CA file fails the build even though the extra PEM is good, so a caller does not
  // get a store that lacks the system CAs.
  EXPECT_EQ(TrustStore::Build("/nonexistent/ca.pem", shop_.CaPem()), nullptr);
}

TEST_F(TrustStoreTest, ACaFileWithoutAParsableCertificateIsRefused) {
  const std::string path = "/tmp/veltrane-bad-ca-" + std::to_string(::getpid()) + ".pem";
  // The temporary stream closes at the end of this statement, so the text is in the file before it
  // is read below.
  std::ofstream(path) << kNotACertificate;
  TransportSettings transport;
  EXPECT_FALSE(transport.SetExtraCaFile(path));
  EXPECT_EQ(transport.ExtraCas().pem, nullptr);
  std::remove(path.c_str());

  ASSERT_TRUE(transport.SetExtraCaFile(shop_.CaFile()));
  const TransportSettings::ExtraCaSet set = transport.ExtraCas();
  ASSERT_NE(set.pem, nullptr);
  EXPECT_EQ(*set.pem, shop_.CaPem());
  EXPECT_NE(set.bundle, nullptr);
  EXPECT_NE(set.trust, nullptr);
}

}  // namespace
}  // namespace veltrane
