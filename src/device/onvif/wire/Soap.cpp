/*
 * Builds SOAP envelopes and faults and reads them back as pugixml nodes, using the Xml.h helpers
 * to compare elements by namespace rather than by prefix. The camera side builds answers with
 * Envelope and AddFault, checks incoming requests with ReadEnvelope, and can turn a finished SOAP
 * 1.2 text into SOAP 1.1 with RewriteAsSoap11. The agent side reads answers with
 * SoapAnswer::Parse, which picks the 1.1 or 1.2 fault reader by the envelope's namespace.
 * ReadEnvelope fills a SoapRequest owned by the caller, whose header and operation nodes point
 * into its document and stay valid only while that document does.
 */
#include "device/onvif/wire/Soap.h"

#include <algorithm>

namespace qzr::onvif::wire {
namespace {

// Only a prefixed attribute whose prefix resolves to SOAP 1.2 or 1.1 counts, so an unprefixed
// mustUnderstand, or one in another namespace, is ignored. The first such attribute decides:
// "true" or "1" marks the block, and any other value does not.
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

// Joins the two parts with a colon: ("env", "Body") gives "env:Body", and ("xmlns", "tds") gives
// the declaration attribute "xmlns:tds".
std::string Qualified(std::string_view prefix, std::string_view local) {
  std::string name(prefix);
  name.append(":").append(local);
  return name;
}

// A SOAP 1.1 fault's code and reason, its faultcode and faultstring being
// unqualified.
SoapFault ReadSoap11Fault(pugi::xml_node fault) {
  // Children are matched by local name only, whatever their prefix or namespace, because SOAP 1.1
  // leaves faultcode and faultstring unqualified.
  const auto unqualified = [fault](std::string_view local) {
    return fault.find_child([local](pugi::xml_node node) {
      return node.type() == pugi::node_element && LocalName(node.name()) == local;
    });
  };
  SoapFault read;
  read.code = LocalName(TextOf(unqualified("faultcode")));
  // Example: faultcode "ter:NotAuthorized" gives code "NotAuthorized". That is none of the four
  // standard codes, so it is also pushed as the only subcode and Has("NotAuthorized") holds. By
  // contrast, "env:Client" gives code "Client" and no subcode.
  if (read.code != "Client" && read.code != "Server" && read.code != "VersionMismatch" &&
      read.code != "MustUnderstand") {
    read.subcodes.push_back(read.code);
  }
  read.reason = TextOf(unqualified("faultstring"));
  return read;
}

SoapFault ReadSoap12Fault(pugi::xml_node fault) {
  SoapFault read;
  pugi::xml_node code = Child(fault, ns::kSoap, "Code");
  read.code = LocalName(TextOf(Child(code, ns::kSoap, "Value")));
  // Each Subcode is looked for inside the one before it, so subcodes come out outermost first, and
  // the loop stops at the first level with no Subcode child.
  for (pugi::xml_node sub = Child(code, ns::kSoap, "Subcode"); sub;
       sub = Child(sub, ns::kSoap, "Subcode")) {
    read.subcodes.emplace_back(LocalName(TextOf(Child(sub, ns::kSoap, "Value"))));
  }
  // Only the first Text of Reason is read. A missing Code, Reason or Text leaves that field empty
  // rather than failing the parse.
  read.reason = TextOf(Child(Child(fault, ns::kSoap, "Reason"), ns::kSoap, "Text"));
  return read;
}

} // namespace

Envelope::Envelope(std::string_view prefix, std::string_view soapSpace,
                   std::initializer_list<Prefix> prefixes, bool withHeader, Declaration declaration)
    : declaration_(declaration) {
  // The SOAP prefix is declared on the root before the other prefixes, so every element below can
  // use any of them. Header is appended before Body because SOAP requires that order.
  pugi::xml_node root = document_.append_child(Qualified(prefix, "Envelope").c_str());
  root.append_attribute(Qualified("xmlns", prefix).c_str()) = std::string(soapSpace).c_str();
  for (const Prefix& declared : prefixes) {
    root.append_attribute(Qualified("xmlns", declared.name).c_str()) =
        std::string(declared.space).c_str();
  }
  if (withHeader) {
    header_ = root.append_child(Qualified(prefix, "Header").c_str());
  }
  body_ = root.append_child(Qualified(prefix, "Body").c_str());
}

void AddFault(pugi::xml_node body, std::string_view code, const std::vector<std::string>& subcodes,
              std::string_view reason) {
  const std::string_view prefix =
      std::string_view(body.name()).substr(0, std::string_view(body.name()).find(':'));
  const auto name = [prefix](std::string_view local) { return Qualified(prefix, local); };
  // Every element takes body's prefix, so "env:Body" yields env:Fault, env:Code, env:Value and so
  // on.
  pugi::xml_node fault = Add(body, name("Fault").c_str());
  pugi::xml_node codeNode = Add(fault, name("Code").c_str());
  Add(codeNode, name("Value").c_str(), code);
  for (const std::string& subcode : subcodes) {
    // codeNode moves down to each new Subcode, so subcodes {"ter:A", "ter:B"} nest as
    // Code/Subcode(ter:A)/Subcode(ter:B), each with its own Value.
    codeNode = Add(codeNode, name("Subcode").c_str());
    Add(codeNode, name("Value").c_str(), subcode);
  }
  pugi::xml_node text = Add(Add(fault, name("Reason").c_str()), name("Text").c_str(), reason);
  text.append_attribute("xml:lang") = "en";
}

Rewritten RewriteAsSoap11(std::string& text) {
  pugi::xml_document document;
  if (text.empty() || !ParseDocument(document, text)) {
    return Rewritten::NotXml;
  }
  pugi::xml_node envelope = document.document_element();
  // Only the namespace bound to env changes; the element names stay env:Envelope, env:Body and so
  // on, which is why the input must use the env: prefix.
  envelope.attribute("xmlns:env").set_value(std::string(ns::kSoap11).c_str());
  pugi::xml_node fault = envelope.child("env:Body").child("env:Fault");
  if (fault) {
    std::string code = fault.child("env:Code").child_value("env:Value");
    // The loop keeps the innermost Subcode's Value, so env:Sender with subcode ter:InvalidArgVal
    // becomes faultcode ter:InvalidArgVal. With no subcode, env:Sender maps to env:Client and
    // env:Receiver to env:Server.
    for (pugi::xml_node sub = fault.child("env:Code").child("env:Subcode"); sub;
         sub = sub.child("env:Subcode")) {
      code = sub.child_value("env:Value");
    }
    code = code == "env:Sender" ? "env:Client" : code == "env:Receiver" ? "env:Server" : code;
    const std::string reason = fault.child("env:Reason").child_value("env:Text");
    // Code and reason were copied into strings first, because every SOAP 1.2 child is removed
    // before the two SOAP 1.1 children are appended.
    while (fault.first_child()) {
      fault.remove_child(fault.first_child());
    }
    fault.append_child("faultcode").text().set(code.c_str());
    fault.append_child("faultstring").text().set(reason.c_str());
  }
  text = Serialise(document);
  return fault ? Rewritten::Fault : Rewritten::Answer;
}

std::optional<SoapProblem> ReadEnvelope(std::string_view bytes, SoapRequest& out,
                                        std::string_view soapSpace) {
  // Problems use the env: and ter: prefixed form that AddFault writes. A nullopt result means
  // out.operation is set, and out.header is set too, or empty when the envelope has no Header.
  if (!ParseDocument(out.document, bytes)) {
    return SoapProblem{"env:Sender", {"ter:WellFormed"}, "The request is not well-formed XML"};
  }
  const pugi::xml_node envelope = out.document.document_element();
  const QName name = NameOf(envelope);
  if (name.local != "Envelope" || name.space != soapSpace) {
    // A SOAP 1.1 envelope sent where SOAP 1.2 is expected gets VersionMismatch rather than a
    // generic Sender fault.
    if (name.local == "Envelope" && name.space == ns::kSoap11) {
      return SoapProblem{"env:VersionMismatch", {}, "Only SOAP 1.2 is spoken here"};
    }
    return SoapProblem{"env:Sender", {"ter:Tag"}, "The request is not a SOAP envelope"};
  }
  out.header = Child(envelope, soapSpace, "Header");
  // Only blocks marked mustUnderstand are checked, so an unmarked block from any namespace is
  // accepted. The first marked block outside WS-Security and WS-Addressing fails the whole
  // request.
  for (pugi::xml_node block = FirstElement(out.header); block; block = block.next_sibling()) {
    if (block.type() != pugi::node_element || !MarkedMustUnderstand(block)) {
      continue;
    }
    const std::string space = NameOf(block).space;
    if (space != ns::kSecurity && space != ns::kAddressing) {
      return SoapProblem{"env:MustUnderstand", {}, "A header block is not understood"};
    }
  }
  out.operation = FirstElement(Child(envelope, soapSpace, "Body"));
  if (!out.operation) {
    return SoapProblem{"env:Sender", {"ter:Tag"}, "The body names no operation"};
  }
  return std::nullopt;
}

bool SoapFault::Has(std::string_view subcode) const {
  return std::find(subcodes.begin(), subcodes.end(), subcode) != subcodes.end();
}

std::optional<SoapAnswer> SoapAnswer::Parse(std::string_view text) {
  SoapAnswer answer;
  // Parsed with plain pugixml defaults rather than ParseDocument, so a document type declaration
  // is not rejected here.
  if (!answer.document_->load_buffer(text.data(), text.size(), pugi::parse_default,
                                     pugi::encoding_utf8)) {
    return std::nullopt;
  }
  const pugi::xml_node root = answer.document_->document_element();
  const bool soap11 = Is(root, ns::kSoap11, "Envelope");
  if (!Is(root, ns::kSoap, "Envelope") && !soap11) {
    return std::nullopt;
  }
  const std::string_view space = soap11 ? ns::kSoap11 : ns::kSoap;
  const pugi::xml_node body = Child(root, space, "Body");
  if (!body) {
    return std::nullopt;
  }
  // The document lives on the heap and keeps its address when the SoapAnswer is moved, so payload_
  // stays valid. fault_ is read from the payload only when it is a Fault in the envelope's own
  // SOAP namespace.
  answer.payload_ = FirstElement(body);
  if (Is(answer.payload_, space, "Fault")) {
    answer.fault_ = soap11 ? ReadSoap11Fault(answer.payload_) : ReadSoap12Fault(answer.payload_);
  }
  return answer;
}

} // namespace qzr::onvif::wire
