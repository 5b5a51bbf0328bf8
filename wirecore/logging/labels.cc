#include "wirecore/logging/labels.h"

namespace wirecore::logging {
namespace {

using platform::log::FieldValue;
using platform::term::Style;

struct LabelStyles {
  Style error;
  Style warn;
  Style info;
  Style other;
};

const LabelStyles& labelStyles() {
  // Built once and never destroyed; a style does not look at the terminal
  // until it first renders, so building it this early is safe.
  static const LabelStyles* const styles = [] {
    auto* built = new LabelStyles;
    built->error.Foreground(kErrorColor);
    built->warn.Foreground(kWarnColor);
    built->info.Foreground(kInfoColor);
    built->other.Foreground(kDefaultColor);
    return built;
  }();
  return *styles;
}

// Program initialisation: this object lives in the same file as the
// formatters, so every program that can reach a formatter also runs this
// before main, however the static library's objects are picked.
[[maybe_unused]] const bool kStylesBuiltAtInitialisation =
    (initLabelStyles(), true);

// True iff `text`, lower-cased by the Unicode simple lower-case mapping,
// is the ASCII word `lower`. Besides A to Z only two characters map to
// ASCII letters: U+0130 (capital I with dot above) to i and U+212A (Kelvin
// sign) to k.
bool equalsLowerCased(std::string_view text, std::string_view lower) {
  std::size_t i = 0;
  for (const char want : lower) {
    if (i == text.size()) return false;
    char c = text[i];
    if (text.substr(i, 2) == "\xc4\xb0") {
      c = 'i';
      i += 2;
    } else if (text.substr(i, 3) == "\xe2\x84\xaa") {
      c = 'k';
      i += 3;
    } else {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      ++i;
    }
    if (c != want) return false;
  }
  return i == text.size();
}

}  // namespace

void initLabelStyles() { (void)labelStyles(); }

const Style& ErrorStyle() { return labelStyles().error; }
const Style& WarnStyle() { return labelStyles().warn; }
const Style& InfoStyle() { return labelStyles().info; }
const Style& DefaultStyle() { return labelStyles().other; }

void StyledTimestamp(std::string& out, const FieldValue& value) {
  if (value.IsAbsentOrNull()) return;
  if (value.IsString() || value.kind() == FieldValue::Kind::kNumber) {
    DefaultStyle().RenderTo(out, value.Scalar());
    return;
  }
  std::string text;
  value.AppendText(text);
  DefaultStyle().RenderTo(out, text);
}

void StyledLevel(std::string& out, const FieldValue& value) {
  if (value.IsString()) {
    const std::string_view text = value.Scalar();
    if (equalsLowerCased(text, "info"))
      return InfoStyle().RenderTo(out, InfoLabel);
    if (equalsLowerCased(text, "warn") || equalsLowerCased(text, "warning")) {
      return WarnStyle().RenderTo(out, WarnLabel);
    }
    if (equalsLowerCased(text, "error"))
      return ErrorStyle().RenderTo(out, ErrorLabel);
  }
  DefaultStyle().RenderTo(out, OtherLevelLabel);
}

void PlainMessage(std::string& out, const FieldValue& value) {
  if (value.IsAbsentOrNull()) return;
  value.AppendText(out);
}

}  // namespace wirecore::logging
