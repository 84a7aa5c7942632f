#include "cli/command_line.h"

#include "core/text.h"

namespace tarnwick {

std::string OptionName(const std::string& param) {
  const std::string p = TrimBlanks(param);
  if (!StartsWith(p, "-")) return {};
  if (StartsWith(p, "--")) return ToUpper(p.substr(0, p.find('=')));
  return ToUpper(p);
}

std::string OptionValue(const std::string& param) {
  const std::string p = TrimBlanks(param);
  if (StartsWith(p, "--")) {
    const size_t eq = p.find('=', 2);
    if (eq != std::string::npos) return p.substr(eq + 1);
  }
  return p;
}

std::string StripQuotes(std::string value) {
  size_t b = 0, e = value.size();
  while (b < e && value[b] == '"') ++b;
  while (e > b && value[e - 1] == '"') --e;
  return value.substr(b, e - b);
}

std::string JoinQuoted(std::string value, const std::vector<std::string>& params, size_t& i) {
  if (StartsWith(value, "\"") && !EndsWith(value, "\"")) {
    while (i + 1 < params.size()) {
      ++i;
      const std::string part = OptionValue(params[i]);
      value += ' ';
      value += part;
      if (EndsWith(part, "\"")) break;
    }
  }
  return StripQuotes(std::move(value));
}

}  // namespace tarnwick
