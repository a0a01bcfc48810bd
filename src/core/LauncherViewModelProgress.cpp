/*
 * Turns the samples of meter_ into the bars and texts of the progress panel. StartProgress clears
 * the last run's values and shows the panel, each Tick copies one sample, and StopProgress draws a
 * last one before it hides the panel. While the panel is hidden, Tick returns at once.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/LauncherViewModel.h"
#include "core/Text.h"
#include "updates/base/Decimal.h"

namespace aw {

namespace {

constexpr std::string_view kPartSeparator = " \xC2\xB7 ";  // " · "

// part × 100 / whole within 0..100; 0 when whole is below 1.
double PercentOf(std::int64_t part, std::int64_t whole) {
    // Keeps an unknown or empty total from dividing by zero. Otherwise 50 of 200 gives 25, and 250
    // of 200 is held at 100.
    if (whole < 1) {
        return 0;
    }
    return std::clamp(static_cast<double>(part) * 100 / static_cast<double>(whole), 0.0, 100.0);
}

// `value` cut to a whole number of the 64-bit range.
std::int64_t Saturated(double value) {
    // As a double this literal rounds up to 2^63, one above the largest 64-bit integer. Hence the
    // test with >=: casting that value would be undefined.
    constexpr double kLimit = 9223372036854775807.0;
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

double LauncherViewModel::ElapsedSeconds() const {
    return std::chrono::duration<double>(now_() - started_).count();
}

void LauncherViewModel::StartProgress() {
    meter_.Reset();
    rate_.Reset();
    stage_.reset();
    Set(file_progress_, 0.0, "FileProgress");
    Set(overall_, 0.0, "Overall");
    Set(eta_text_, std::string(), "EtaText");
    Set(bytes_text_, std::string(), "BytesText");
    Set(percent_, std::string(), "Percent");
    Set(file_name_, std::string(), "FileName");
    // Shown last, so the panel never opens with the values of an earlier run.
    SetShowProgress(true);
}

void LauncherViewModel::StopProgress() {
    Tick();
    SetShowProgress(false);
}

void LauncherViewModel::ShowStage(const InstallProgress& sample) {
    if (stage_ == sample.Phase) {
        return;
    }
    stage_ = sample.Phase;
    // The rate of a new stage starts afresh.
    rate_.Reset();
    if (phase_ == aw::Phase::Repairing && sample.Phase == InstallPhase::Downloading) {
        Show(aw::Phase::Repairing, aw::Tone::Normal, "Repairing files",
             "Fetching the missing and changed files, " + Text::Bytes(sample.Total));
    }
}

void LauncherViewModel::Tick() {
    if (!show_progress_) {
        return;
    }
    const std::optional<InstallProgress> sample = meter_.Read();
    if (!sample) {
        return;
    }
    // Has to come before rate_.Add: a new stage resets the rate, and would otherwise throw away
    // its own first sample.
    ShowStage(*sample);
    Set(overall_, PercentOf(sample->Done, sample->Total), "Overall");
    // Rounded to the nearest whole number: 199 of 200 is 99.5 and reads "100%".
    Set(percent_, Decimal(std::llround(overall_)) + "%", "Percent");
    Set(file_name_, sample->File.value_or(std::string()), "FileName");
    Set(file_progress_, PercentOf(sample->FileDone, sample->FileTotal), "FileProgress");
    const std::optional<double> rate = rate_.Add(ElapsedSeconds(), sample->Done);
    std::string bytes;
    if (sample->Phase == InstallPhase::Checking && sample->FilesTotal > 0) {
        bytes = Text::FilesOf(sample->Files, sample->FilesTotal) + std::string(kPartSeparator);
    }
    bytes += Text::Bytes(sample->Done) + " of " + Text::Bytes(sample->Total);
    if (rate) {
        bytes += std::string(kPartSeparator) + Text::Bytes(Saturated(*rate)) + "/s";
    }
    Set(bytes_text_, std::move(bytes), "BytesText");
    // Needs bytes left and a rate above 0, which also keeps the division valid. With 600 of 900
    // done at 100 a second, 3 seconds are left.
    const bool eta_known = sample->Done < sample->Total && rate && *rate > 0;
    Set(eta_text_,
        eta_known ? Text::Left(static_cast<double>(sample->Total - sample->Done) / *rate)
                  : std::string(),
        "EtaText");
}

}  // namespace aw
