#include "Secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "text/Utf.h"

namespace qzr::camctl {
namespace {

std::u16string FirstLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  std::u16string secret = text::FromUtf8(line);
  std::fill(line.begin(), line.end(), '\0');
  return secret;
}

// Restores the terminal's echo when the prompt ends, however it ends.
class EchoOff {
public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &saved_) != 0) {
      throw SecretError("cannot read the terminal's settings");
    }
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() { tcsetattr(fd_, TCSAFLUSH, &saved_); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

private:
  int fd_;
  termios saved_{};
};

} // namespace

std::u16string ReadSecretFile(const std::string& path) {
  if (path == "-") {
    return FirstLine(std::cin);
  }
  std::ifstream file(path);
  struct stat status {};
  if (!file || stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw SecretError(path + ": cannot be read as a file");
  }
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    throw SecretError(path + ": others may read it; make it its owner's alone (chmod 600)");
  }
  return FirstLine(file);
}

std::u16string PromptSecret(const std::string& prompt) {
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) {
    throw SecretError("no terminal to ask for the " + prompt + " on; give --password-file");
  }
  std::string line;
  try {
    const std::string question = prompt + ": ";
    (void)!write(tty, question.data(), question.size());
    const EchoOff quiet(tty);
    char c = 0;
    while (read(tty, &c, 1) == 1 && c != '\n') {
      line += c;
    }
  } catch (...) {
    close(tty);
    throw;
  }
  (void)!write(tty, "\n", 1);
  close(tty);
  std::u16string secret = text::FromUtf8(line);
  std::fill(line.begin(), line.end(), '\0');
  return secret;
}

} // namespace qzr::camctl
