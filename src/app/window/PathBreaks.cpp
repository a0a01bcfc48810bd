#include "app/window/PathBreaks.h"

#include <algorithm>

namespace aw {

namespace {

// U+200B: a line may break after it, and it draws nothing.
constexpr QChar kBreakHint(0x200B);

bool IsSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// Whether a break may go before `at`: the separators before it follow a
// name or a drive ("C:\", "packs/"), not a space (a lone "/" never ends a
// line), and a name follows them.
bool EndsAPart(const QString& text, qsizetype at) {
    if (at >= text.size() || IsSeparator(text.at(at)) || text.at(at).isSpace()) {
        return false;
    }
    qsizetype start = at;
    while (start > 0 && IsSeparator(text.at(start - 1))) {
        --start;
    }
    return start < at && start > 0 && !text.at(start - 1).isSpace();
}

}  // namespace

PathBreaks::PathBreaks(const QString& text) {
    laid_.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (EndsAPart(text, at)) {
            hints_.push_back(at);
            laid_.append(kBreakHint);
        }
        laid_.append(text.at(at) == QLatin1Char('\n') ? QChar(QChar::LineSeparator) : text.at(at));
    }
}

qsizetype PathBreaks::ToLaid(qsizetype original) const {
    const auto before = std::upper_bound(hints_.begin(), hints_.end(), original);
    return original + (before - hints_.begin());
}

qsizetype PathBreaks::ToOriginal(qsizetype laid) const {
    // The hint before original position hints_[k] stands at hints_[k] + k.
    qsizetype hints_before = 0;
    while (hints_before < static_cast<qsizetype>(hints_.size()) &&
           hints_[static_cast<std::size_t>(hints_before)] + hints_before < laid) {
        ++hints_before;
    }
    return laid - hints_before;
}

}  // namespace aw
