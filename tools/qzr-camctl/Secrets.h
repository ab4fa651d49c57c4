#pragma once

#include <stdexcept>
#include <string>

// Passwords and keys come from files, standard input or a prompt without
// echo; never from the command line or the environment.
namespace qzr::camctl {

struct SecretError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The first line of path ("-": of standard input), without its line end. A
// file that its group or others may read or write is refused: a secret file
// is its owner's alone (chmod 600).
std::u16string ReadSecretFile(const std::string& path);

// Asks on the terminal with echo off; throws when there is no terminal.
std::u16string PromptSecret(const std::string& prompt);

} // namespace qzr::camctl
