/*
 * Runs the local server and passes its callers' settings and log queries on to one ShopState.
 * Start makes the certificates, hands a TLS context to a new ShopServer and publishes the port
 * once that server accepts connections; Stop withdraws the port, then shuts the server down and
 * frees it. The state belongs to the simulator and the server only borrows it, so what is set
 * before Start or between two runs applies to the next run.
 */
#include "shopsim/ShopSimulator.h"

#include <csignal>

#include "shopsim/ShopServer.h"
#include "shopsim/ShopState.h"
#include "shopsim/TestCertificates.h"

namespace veltrane {

ShopSimulator::ShopSimulator()
    : state_(std::make_shared<ShopState>()), certificates_(std::make_unique<TestCertificates>()) {}

ShopSimulator::~ShopSimulator() { Stop(); }

bool ShopSimulator::Start(const ShopSimulatorOptions& options) {
  if (server_) return false;
  // A client that hangs up mid-answer must cost a failed write, not the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  // Plain runs need the certificate too: clients reach https:// addresses
  // through the proxy role by CONNECT, and the tunnel then speaks TLS.
  if (!certificates_->Create()) return false;
  TestCertificates::SslCtxPtr context = certificates_->MakeServerContext(
      options.wrongNameCertificate ? kWrongCertificateName : std::string_view());
  if (!context) return false;
  auto server =
      std::make_unique<ShopServer>(*state_, std::move(context), options.tls, options.workerThreads);
  // On failure the local pointer destroys the server and server_ stays null, so Start can be
  // called again, for instance with another port.
  if (!server->Start(options.port)) return false;
  // Stored before port_, because BaseUrl reads them the other way round: a thread that sees the
  // new port also sees its scheme.
  tls_ = options.tls;
  port_ = server->Port();
  server_ = std::move(server);
  return true;
}

void ShopSimulator::Stop() {
  if (!server_) return;
  // Cleared first, so other threads stop seeing a running simulator before the shutdown, which may
  // take a while, begins.
  port_ = 0;
  server_->Stop();
  server_.reset();
}

// Asks the atomic port and not server_, which Start and Stop change without a lock.
bool ShopSimulator::IsRunning() const { return port_ != 0; }

int ShopSimulator::Port() const { return port_; }

std::string ShopSimulator::BaseUrl() const {
  // Read once, so that a Stop on another thread between the check and the text cannot yield an
  // address with port 0.
  const int port = port_;
  if (port == 0) return {};
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
}

std::string ShopSimulator::CaFile() const { return certificates_->CaFile(); }

std::string ShopSimulator::CaPem() const { return certificates_->CaPem(); }

void ShopSimulator::SetJdItem(const std::string& id, const JdItemState& state) {
  state_->SetJdItem(id, state);
}

JdItemState ShopSimulator::JdItem(const std::string& id) const { return state_->JdItem(id); }

void ShopSimulator::SetTmallItem(const std::string& id, const TmallItemState& state) {
  state_->SetTmallItem(id, state);
}

TmallItemState ShopSimulator::TmallItem(const std::string& id) const {
  return state_->TmallItem(id);
}

void ShopSimulator::SetJdSchedule(const std::string& id, JdSchedule schedule) {
  state_->SetJdSchedule(id, std::move(schedule));
}

void ShopSimulator::SetTmallSchedule(const std::string& id, TmallSchedule schedule) {
  state_->SetTmallSchedule(id, std::move(schedule));
}

JdItemState ShopSimulator::DefaultJdItem(const std::string& id) {
  // Only the name depends on the id (id 42 gives "京东模拟商品42"); the other fields keep JdItemState's
  // own defaults. ShopState calls this for ids it has no state for.
  JdItemState item;
  item.name = "京东模拟商品" + id;
  return item;
}

TmallItemState ShopSimulator::DefaultTmallItem(const std::string& id) {
  TmallItemState item;
  item.title = "天猫模拟商品" + id;
  return item;
}

void ShopSimulator::SetFault(const FaultScope& scope, const ShopFault& fault) {
  state_->SetFault(scope, fault);
}

void ShopSimulator::ClearFault(const FaultScope& scope) { state_->ClearFault(scope); }

void ShopSimulator::ClearFaults() { state_->ClearFaults(); }

void ShopSimulator::SetLatency(std::chrono::milliseconds latency) { state_->SetLatency(latency); }

void ShopSimulator::SetPromoAccount(const std::string& pin, const std::string& ticket) {
  state_->SetPromoAccount(pin, ticket);
}

void ShopSimulator::SetPromoLink(const std::string& link) { state_->SetPromoLink(link); }

void ShopSimulator::SetPromoBody(const std::string& body) { state_->SetPromoBody(body); }

void ShopSimulator::SetPushAnswer(const std::string& body) { state_->SetPushAnswer(body); }

void ShopSimulator::SetHookAnswer(int status, std::string body, std::string contentType,
                                  std::string pathPrefix) {
  state_->SetHookAnswer(pathPrefix, {status, std::move(body), std::move(contentType)});
}

void ShopSimulator::SetProxyCredentials(const std::string& user, const std::string& password) {
  state_->SetProxyLogin(user, password);
}

std::vector<RecordedRequest> ShopSimulator::Requests() const { return state_->Requests(); }

std::uint64_t ShopSimulator::RequestCount() const { return state_->RequestCount(); }

std::vector<RecordedRequest> ShopSimulator::RequestsTo(std::string_view pathPrefix) const {
  std::vector<RecordedRequest> matching;
  // Requests() returns a copy, so moving elements out of it leaves the log intact. The match is a
  // plain prefix test: "/promo" also finds "/promo/landing".
  for (auto& request : state_->Requests()) {
    if (request.path.starts_with(pathPrefix)) matching.push_back(std::move(request));
  }
  return matching;
}

void ShopSimulator::ClearRequests() { state_->ClearRequests(); }

std::vector<PushPost> ShopSimulator::PushPosts() const { return state_->PushPosts(); }

void ShopSimulator::ClearPushPosts() { state_->ClearPushPosts(); }

void ShopSimulator::Reset() { state_->Reset(); }

}  // namespace veltrane
