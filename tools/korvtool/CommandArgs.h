#pragma once
// One command's arguments: its positional arguments and its --name value
// options, as RunTool parses them.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korv::tool {

struct CommandArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;
  std::string error;

  std::optional<std::string> Get(const std::string& name) const {
    for (const auto& [k, v] : options) {
      if (k == name) return v;
    }
    return std::nullopt;
  }
};

// args[0] is the command. `valued` options take a value (--name V or
// --name=V), `flags` none; any other option is an error.
CommandArgs ParseCommandArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
                             const std::vector<std::string>& flags);

// A whole decimal number, nothing else.
std::optional<std::int64_t> ParseInt(const std::string& s);

}  // namespace korv::tool
