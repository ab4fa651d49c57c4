#pragma once

#include <asio/ssl.hpp>

#include <memory>
#include <string>

// The HTTPS side's certificate: self-signed, made on first start and kept
// in the state folder (key and certificate in one file of mode 0600), or
// made afresh for each run without a state folder.
namespace qzr::camd::onvif {

std::unique_ptr<asio::ssl::context> MakeTlsContext(const std::string& stateDir, std::string& error);

} // namespace qzr::camd::onvif
