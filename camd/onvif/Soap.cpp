#include "Soap.h"

namespace qzr::camd::onvif {
namespace {

bool MarkedMustUnderstand(pugi::xml_node block) {
  for (const pugi::xml_attribute attribute : block.attributes()) {
    const std::string_view name = attribute.name();
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "mustUnderstand" ||
        NamespaceOf(block, name.substr(0, colon)) != ns::kSoap) {
      continue;
    }
    const std::string_view value = attribute.value();
    return value == "true" || value == "1";
  }
  return false;
}

} // namespace

std::optional<SoapProblem> ReadEnvelope(std::string_view bytes, SoapRequest& out) {
  if (!ParseDocument(out.document, bytes)) {
    return SoapProblem{"env:Sender", {"ter:WellFormed"}, "The request is not well-formed XML"};
  }
  const pugi::xml_node envelope = out.document.document_element();
  const QName name = NameOf(envelope);
  if (name.local != "Envelope" || name.space != ns::kSoap) {
    if (name.local == "Envelope" && name.space == ns::kSoap11) {
      return SoapProblem{"env:VersionMismatch", {}, "Only SOAP 1.2 is spoken here"};
    }
    return SoapProblem{"env:Sender", {"ter:Tag"}, "The request is not a SOAP envelope"};
  }
  out.header = Child(envelope, "Header", {ns::kSoap});
  for (pugi::xml_node block = FirstElement(out.header); block; block = block.next_sibling()) {
    if (block.type() != pugi::node_element || !MarkedMustUnderstand(block)) {
      continue;
    }
    const std::string space = NameOf(block).space;
    if (space != ns::kSecurity && space != ns::kAddressing) {
      return SoapProblem{"env:MustUnderstand", {}, "A header block is not understood"};
    }
  }
  out.operation = FirstElement(Child(envelope, "Body", {ns::kSoap}));
  if (!out.operation) {
    return SoapProblem{"env:Sender", {"ter:Tag"}, "The body names no operation"};
  }
  return std::nullopt;
}

Envelope::Envelope() {
  pugi::xml_node envelope = document_.append_child("env:Envelope");
  envelope.append_attribute("xmlns:env") = ns::kSoap.data();
  envelope.append_attribute("xmlns:ter") = ns::kError.data();
  envelope.append_attribute("xmlns:tt") = ns::kSchema.data();
  envelope.append_attribute("xmlns:tds") = ns::kDevice.data();
  envelope.append_attribute("xmlns:trt") = ns::kMedia.data();
  body_ = envelope.append_child("env:Body");
}

pugi::xml_node Add(pugi::xml_node parent, const char* qname, std::string_view text) {
  pugi::xml_node child = parent.append_child(qname);
  if (!text.empty()) {
    child.text().set(std::string(text).c_str());
  }
  return child;
}

http::Response Fault(std::string_view code, const std::vector<std::string>& subcodes,
                     std::string_view reason) {
  Envelope envelope;
  pugi::xml_node fault = Add(envelope.body(), "env:Fault");
  pugi::xml_node codeNode = Add(fault, "env:Code");
  Add(codeNode, "env:Value", code);
  for (const std::string& subcode : subcodes) {
    codeNode = Add(codeNode, "env:Subcode");
    Add(codeNode, "env:Value", subcode);
  }
  pugi::xml_node text = Add(Add(fault, "env:Reason"), "env:Text", reason);
  text.append_attribute("xml:lang") = "en";
  http::Response response;
  response.status = code == "env:Receiver" ? 500 : 400;
  response.body = envelope.Text();
  return response;
}

http::Response Fault(const SoapProblem& problem) {
  return Fault(problem.code, problem.subcodes, problem.reason);
}

} // namespace qzr::camd::onvif
