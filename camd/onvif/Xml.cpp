#include "Xml.h"

#include <openssl/crypto.h>

#include <cstring>
#include <sstream>

namespace qzr::camd::onvif {
namespace {

constexpr std::string_view kSpaces = " \t\r\n";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kSpaces) - first + 1);
}

// Splits "prefix:local"; no colon gives an empty prefix.
std::pair<std::string_view, std::string_view> SplitName(std::string_view name) {
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    return {{}, name};
  }
  return {name.substr(0, colon), name.substr(colon + 1)};
}

bool InSpaces(const std::string& space, std::initializer_list<std::string_view> spaces) {
  for (const std::string_view candidate : spaces) {
    if (space == candidate) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string NamespaceOf(pugi::xml_node node, std::string_view prefix) {
  const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
  for (pugi::xml_node at = node; at; at = at.parent()) {
    if (at.type() != pugi::node_element) {
      continue;
    }
    if (const pugi::xml_attribute declared = at.attribute(attribute.c_str())) {
      return declared.value();
    }
  }
  return prefix == "xml" ? "http://www.w3.org/XML/1998/namespace" : "";
}

QName NameOf(pugi::xml_node element) {
  const auto [prefix, local] = SplitName(element.name());
  return {NamespaceOf(element, prefix), std::string(local)};
}

QName ResolveText(pugi::xml_node node, std::string_view text) {
  const auto [prefix, local] = SplitName(Trim(text));
  return {NamespaceOf(node, prefix), std::string(local)};
}

bool Is(pugi::xml_node element, std::string_view space, std::string_view local) {
  if (element.type() != pugi::node_element) {
    return false;
  }
  const auto [prefix, name] = SplitName(element.name());
  return name == local && NamespaceOf(element, prefix) == space;
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view local,
                     std::initializer_list<std::string_view> spaces) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || SplitName(child.name()).second != local) {
      continue;
    }
    if (InSpaces(NameOf(child).space, spaces)) {
      return child;
    }
  }
  return {};
}

std::vector<pugi::xml_node> Children(pugi::xml_node parent, std::string_view local,
                                     std::initializer_list<std::string_view> spaces) {
  std::vector<pugi::xml_node> found;
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && SplitName(child.name()).second == local &&
        InSpaces(NameOf(child).space, spaces)) {
      found.push_back(child);
    }
  }
  return found;
}

pugi::xml_node FirstElement(pugi::xml_node parent) {
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      return child;
    }
  }
  return {};
}

std::string TextOf(pugi::xml_node element) {
  return std::string(Trim(element.child_value()));
}

void WipeText(pugi::xml_node element) {
  for (pugi::xml_node text = element.first_child(); text; text = text.next_sibling()) {
    if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata) {
      // The parsed document owns its buffer, which it parsed in place.
      char* bytes = const_cast<char*>(text.value());
      OPENSSL_cleanse(bytes, std::strlen(bytes));
    }
  }
}

bool ParseDocument(pugi::xml_document& document, std::string_view bytes) {
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype;
  const pugi::xml_parse_result result =
      document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  // SOAP messages carry no document type declaration.
  for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_doctype) {
      return false;
    }
  }
  return static_cast<bool>(result) && document.document_element();
}

std::string Serialise(const pugi::xml_document& document) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return R"(<?xml version="1.0" encoding="UTF-8"?>)" + out.str();
}

} // namespace qzr::camd::onvif
