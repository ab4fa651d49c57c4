#include "Soap.h"

namespace qzr::camd::onvif {

Envelope::Envelope()
    : wire::Envelope(
          "env", ns::kSoap,
          {{"ter", ns::kError}, {"tt", ns::kSchema}, {"tds", ns::kDevice}, {"trt", ns::kMedia}},
          false, wire::Declaration::WithEncoding) {}

http::Response Fault(std::string_view code, const std::vector<std::string>& subcodes,
                     std::string_view reason) {
  Envelope envelope;
  wire::AddFault(envelope.body(), code, subcodes, reason);
  http::Response response;
  response.status = code == "env:Receiver" ? 500 : 400;
  response.body = envelope.Text();
  return response;
}

void ToSoap11(http::Response& response) {
  const wire::Rewritten rewritten = wire::RewriteAsSoap11(response.body);
  if (rewritten == wire::Rewritten::NotXml) {
    return;
  }
  response.contentType = "text/xml; charset=utf-8";
  if (rewritten == wire::Rewritten::Fault && response.status == 400) {
    response.status = 500;
  }
}

http::Response Soap11VersionMismatch() {
  http::Response response = Fault("env:VersionMismatch", {}, "Only SOAP 1.1 is spoken here");
  ToSoap11(response);
  return response;
}

http::Response Fault(const SoapProblem& problem) {
  return Fault(problem.code, problem.subcodes, problem.reason);
}

} // namespace qzr::camd::onvif
