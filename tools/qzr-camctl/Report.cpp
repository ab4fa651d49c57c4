#include "Report.h"

#include <nlohmann/json.hpp>

#include <map>

#include "device/protocol/MacNotation.h"

namespace qzr::camctl {
namespace {

constexpr size_t kBarWidth = 30;

class BarProgress : public Progress {
public:
  explicit BarProgress(std::ostream& out) : out_(out) {}
  void Started(size_t cameras) override {
    total_ = cameras;
    Draw("writing");
  }
  void Finished(const CameraResult&) override {
    ++done_;
    Draw("writing");
  }
  void Confirming(size_t restarted) override {
    Draw("waiting for " + std::to_string(restarted) + " restarted camera(s)");
  }
  void Done() override { out_ << "\r\033[K" << std::flush; }

private:
  void Draw(const std::string& stage) {
    const size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
    out_ << "\r\033[K[" << std::string(filled, '#') << std::string(kBarWidth - filled, ' ') << "] "
         << done_ << "/" << total_ << " " << stage << std::flush;
  }

  std::ostream& out_;
  size_t total_ = 0;
  size_t done_ = 0;
};

class LineProgress : public Progress {
public:
  explicit LineProgress(std::ostream& out) : out_(out) {}
  void Started(size_t cameras) override { out_ << "cameras: " << cameras << "\n"; }
  void Finished(const CameraResult& result) override {
    out_ << protocol::DisplayNotation(result.mac) << ": " << OutcomeName(result.outcome) << "\n";
  }
  void Confirming(size_t restarted) override {
    out_ << "waiting for " << restarted << " restarted camera(s) to answer\n";
  }
  void Done() override { out_ << std::flush; }

private:
  std::ostream& out_;
};

void PrintCounts(std::ostream& out, const std::vector<CameraResult>& results) {
  std::map<std::string_view, size_t> counts;
  for (const CameraResult& result : results) {
    ++counts[OutcomeName(result.outcome)];
  }
  if (counts.size() == 1 && counts.count("unchanged") == 1) {
    out << "Nothing changed: every camera already has these settings.\n";
    return;
  }
  std::string separator;
  for (const auto& [name, count] : counts) {
    out << separator << count << " " << name;
    separator = ", ";
  }
  out << "\n";
}

// What a check found would change: "  ip: 127.0.0.20 -> 127.0.0.77" a field,
// a secret as "  admin_password: would change".
void PrintChanges(std::ostream& out, const std::vector<FieldChange>& changes) {
  auto shown = [](const std::string& value) { return value.empty() ? "\"\"" : value; };
  for (const FieldChange& change : changes) {
    out << "  " << change.field << ": ";
    if (change.secret) {
      out << "would change\n";
    } else {
      out << shown(change.current) << " -> " << shown(change.wanted) << "\n";
    }
  }
}

nlohmann::json ChangesJson(const std::vector<FieldChange>& changes) {
  nlohmann::json list = nlohmann::json::array();
  for (const FieldChange& change : changes) {
    if (change.secret) {
      list.push_back({{"field", change.field}, {"secret", true}});
    } else {
      list.push_back(
          {{"field", change.field}, {"current", change.current}, {"new", change.wanted}});
    }
  }
  return list;
}

} // namespace

std::unique_ptr<Progress> MakeProgress(std::ostream& out, bool terminal) {
  if (terminal) {
    return std::make_unique<BarProgress>(out);
  }
  return std::make_unique<LineProgress>(out);
}

void PrintResults(std::ostream& out, const std::vector<CameraResult>& results, bool json) {
  for (const CameraResult& result : results) {
    const std::string mac = protocol::DisplayNotation(result.mac);
    const std::string_view outcome = OutcomeName(result.outcome);
    if (json) {
      nlohmann::json line = {{"mac", mac}, {"result", outcome}, {"message", result.message}};
      if (!result.address.empty()) {
        line["address"] = result.address;
      }
      if (result.outcome == Outcome::WouldChange) {
        line["changes"] = ChangesJson(result.changes);
      }
      out << line.dump() << "\n";
      continue;
    }
    out << mac << "  " << outcome;
    if (!result.address.empty()) {
      out << "  " << result.address;
    }
    if (!result.message.empty()) {
      out << "  " << result.message;
    }
    out << "\n";
    PrintChanges(out, result.changes);
  }
  if (!json) {
    PrintCounts(out, results);
  }
}

} // namespace qzr::camctl
