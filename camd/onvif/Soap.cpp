#include "Soap.h"

namespace qzr::camd::onvif {
namespace {

bool MarkedMustUnderstand(pugi::xml_node block) {
  for (const pugi::xml_attribute attribute : block.attributes()) {
    const std::string_view name = attribute.name();
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || name.substr(colon + 1) != "mustUnderstand" ||
        (NamespaceOf(block, name.substr(0, colon)) != ns::kSoap &&
         NamespaceOf(block, name.substr(0, colon)) != ns::kSoap11)) {
      continue;
    }
    const std::string_view value = attribute.value();
    return value == "true" || value == "1";
  }
  return false;
}

} // namespace

std::optional<SoapProblem> ReadEnvelope(std::string_view bytes, SoapRequest& out,
                                        std::string_view soapSpace) {
  if (!ParseDocument(out.document, bytes)) {
    return SoapProblem{"env:Sender", {"ter:WellFormed"}, "The request is not well-formed XML"};
  }
  const pugi::xml_node envelope = out.document.document_element();
  const QName name = NameOf(envelope);
  if (name.local != "Envelope" || name.space != soapSpace) {
    if (name.local == "Envelope" && name.space == ns::kSoap11) {
      return SoapProblem{"env:VersionMismatch", {}, "Only SOAP 1.2 is spoken here"};
    }
    return SoapProblem{"env:Sender", {"ter:Tag"}, "The request is not a SOAP envelope"};
  }
  out.header = Child(envelope, "Header", {soapSpace});
  for (pugi::xml_node block = FirstElement(out.header); block; block = block.next_sibling()) {
    if (block.type() != pugi::node_element || !MarkedMustUnderstand(block)) {
      continue;
    }
    const std::string space = NameOf(block).space;
    if (space != ns::kSecurity && space != ns::kAddressing) {
      return SoapProblem{"env:MustUnderstand", {}, "A header block is not understood"};
    }
  }
  out.operation = FirstElement(Child(envelope, "Body", {soapSpace}));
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

void ToSoap11(http::Response& response) {
  pugi::xml_document document;
  if (response.body.empty() || !ParseDocument(document, response.body)) {
    return;
  }
  pugi::xml_node envelope = document.document_element();
  envelope.attribute("xmlns:env").set_value(std::string(ns::kSoap11).c_str());
  response.contentType = "text/xml; charset=utf-8";
  pugi::xml_node fault = envelope.child("env:Body").child("env:Fault");
  if (fault) {
    std::string code = fault.child("env:Code").child_value("env:Value");
    for (pugi::xml_node sub = fault.child("env:Code").child("env:Subcode"); sub;
         sub = sub.child("env:Subcode")) {
      code = sub.child_value("env:Value");
    }
    code = code == "env:Sender" ? "env:Client" : code == "env:Receiver" ? "env:Server" : code;
    const std::string reason = fault.child("env:Reason").child_value("env:Text");
    while (fault.first_child()) {
      fault.remove_child(fault.first_child());
    }
    fault.append_child("faultcode").text().set(code.c_str());
    fault.append_child("faultstring").text().set(reason.c_str());
    if (response.status == 400) {
      response.status = 500;
    }
  }
  response.body = Serialise(document);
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
