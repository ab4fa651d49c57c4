#include "device/onvif/Soap.h"

#include <algorithm>
#include <sstream>

namespace qzr::device::onvif {
namespace {

std::string_view PrefixOf(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

bool Is(pugi::xml_node node, std::string_view space, std::string_view local) {
  return node.type() == pugi::node_element && LocalName(node.name()) == local &&
         NamespaceOf(node) == space;
}

} // namespace

Envelope::Envelope(bool soap11) {
  pugi::xml_node root = document_.append_child("s:Envelope");
  const std::pair<const char*, std::string_view> kPrefixes[] = {
      {"xmlns:s", soap11 ? ns::kSoap11 : ns::kSoap},
      {"xmlns:tds", ns::kDevice},
      {"xmlns:tt", ns::kSchema},
      {"xmlns:wsse", ns::kSecurity},
      {"xmlns:wsu", ns::kSecurityUtility}};
  for (const auto& [attribute, space] : kPrefixes) {
    root.append_attribute(attribute) = std::string(space).c_str();
  }
  header_ = root.append_child("s:Header");
  body_ = root.append_child("s:Body");
}

std::string Envelope::Text() const {
  std::ostringstream out;
  document_.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

pugi::xml_node Add(pugi::xml_node parent, const char* name, std::string_view text) {
  pugi::xml_node node = parent.append_child(name);
  if (!text.empty()) {
    node.text().set(std::string(text).c_str());
  }
  return node;
}

std::string_view LocalName(std::string_view name) {
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string ResolvePrefix(pugi::xml_node node, std::string_view prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (; node; node = node.parent()) {
    if (const pugi::xml_attribute declared = node.attribute(attribute.c_str())) {
      return declared.value();
    }
  }
  return {};
}

std::string NamespaceOf(pugi::xml_node node) {
  return ResolvePrefix(node, PrefixOf(node.name()));
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view space, std::string_view local) {
  for (pugi::xml_node child : parent.children()) {
    if (Is(child, space, local)) {
      return child;
    }
  }
  return {};
}

// In document order, without recursion: an answer may nest deeply.
pugi::xml_node Descendant(pugi::xml_node parent, std::string_view space, std::string_view local) {
  pugi::xml_node node = parent.first_child();
  while (node && node != parent) {
    if (Is(node, space, local)) {
      return node;
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != parent && !node.next_sibling()) {
      node = node.parent();
    }
    if (node != parent) {
      node = node.next_sibling();
    }
  }
  return {};
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view space,
                                     std::string_view local) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child : parent.children()) {
    if (Is(child, space, local)) {
      found.push_back(child);
    }
  }
  return found;
}

std::string TextOf(pugi::xml_node node) {
  std::string text = node.text().get();
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool SoapFault::Has(std::string_view subcode) const {
  return std::find(subcodes.begin(), subcodes.end(), subcode) != subcodes.end();
}

std::optional<SoapAnswer> SoapAnswer::Parse(std::string_view text) {
  SoapAnswer answer;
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
  answer.payload_ =
      body.find_child([](pugi::xml_node node) { return node.type() == pugi::node_element; });
  if (!Is(answer.payload_, space, "Fault")) {
    return answer;
  }
  SoapFault fault;
  if (soap11) {
    // faultcode and faultstring are unqualified.
    const auto unqualified = [&](std::string_view local) {
      return answer.payload_.find_child([local](pugi::xml_node node) {
        return node.type() == pugi::node_element && LocalName(node.name()) == local;
      });
    };
    fault.code = LocalName(TextOf(unqualified("faultcode")));
    if (fault.code != "Client" && fault.code != "Server" && fault.code != "VersionMismatch" &&
        fault.code != "MustUnderstand") {
      fault.subcodes.push_back(fault.code);
    }
    fault.reason = TextOf(unqualified("faultstring"));
    answer.fault_ = std::move(fault);
    return answer;
  }
  pugi::xml_node code = Child(answer.payload_, ns::kSoap, "Code");
  fault.code = LocalName(TextOf(Child(code, ns::kSoap, "Value")));
  for (pugi::xml_node sub = Child(code, ns::kSoap, "Subcode"); sub;
       sub = Child(sub, ns::kSoap, "Subcode")) {
    fault.subcodes.emplace_back(LocalName(TextOf(Child(sub, ns::kSoap, "Value"))));
  }
  fault.reason = TextOf(Child(Child(answer.payload_, ns::kSoap, "Reason"), ns::kSoap, "Text"));
  answer.fault_ = std::move(fault);
  return answer;
}

} // namespace qzr::device::onvif
