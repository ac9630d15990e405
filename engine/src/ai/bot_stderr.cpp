// A bot's standard error passed on line by line under the seat's name, within its bounds.
#include "ai/bot_stderr.h"

#include <utility>

#include "core/bytes.h"
#include "core/diagnostics.h"

namespace quill {
namespace {

void write_to_stderr(const std::string& line) { diag_text(line); }

}  // namespace

// An empty Writer falls back to write_to_stderr, so write_ always has a target.
BotStderr::BotStderr(PlayerId seat, Writer write, BotStderrLimits limits)
    : seat_(seat), write_(write ? std::move(write) : Writer(write_to_stderr)), limits_(limits) {}

void BotStderr::drop(size_t n) {
    dropped_ += n;
    said_count_ = false;
}

void BotStderr::emit(std::string_view text, bool cut) {
    // Every byte passed on counts, the line's break among them.
    const size_t bytes = text.size() + 1;
    // Once the cap has been said, every later line is dropped, even one that would still fit: with
    // a total of 20 and 18 written, a one-byte line (2 with its break) is dropped too.
    if (said_cap_ || written_ + bytes > limits_.total_bytes) {
        // Only the text counts as dropped, not its line break.
        drop(text.size());
        if (!said_cap_) {
            said_cap_ = true;
            write_("[python_ai] WARNING: the bot of player " + std::to_string(seat_) + " wrote more than " +
                   std::to_string(limits_.total_bytes) + " bytes on its standard error; the rest is dropped\n");
        }
        return;
    }
    written_ += bytes;
    write_("[bot " + std::to_string(seat_) + "] " + printable_text(text) + (cut ? " [cut]\n" : "\n"));
}

void BotStderr::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t nl = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, nl);
        if (skipping_) {
            drop(piece.size());
        } else {
            // Between calls line_ stays shorter than limits_.line_bytes, since a full line is
            // emitted and cleared at once.
            const size_t room = limits_.line_bytes - line_.size();
            line_.append(piece.substr(0, room));
            // With an 8-byte limit, a piece that exactly fills the room passes uncut when its
            // break follows ("12345678\n"). With more bytes, or no break yet, the line is cut:
            // "1234567890ab\n" gives 8 bytes out and 4 dropped.
            if (piece.size() >= room && (piece.size() > room || nl == std::string_view::npos)) {
                // Full without a line break in sight: out now, the rest of the line dropped.
                emit(line_, true);
                line_.clear();
                drop(piece.size() - room);
                skipping_ = true;
            }
        }
        // No break yet: the partial line waits in line_ for the next feed.
        if (nl == std::string_view::npos) return;
        // A cut line's head went out already, so its break only ends the skipping.
        if (!skipping_) emit(line_, false);
        line_.clear();
        skipping_ = false;
        bytes.remove_prefix(nl + 1);
    }
}

void BotStderr::finish() {
    if (!line_.empty()) emit(line_, false);
    line_.clear();
    skipping_ = false;
    // drop clears said_count_, so a second finish says nothing unless more was dropped in between.
    if (dropped_ > 0 && !said_count_) {
        said_count_ = true;
        write_("[python_ai] the bot of player " + std::to_string(seat_) + ": " + std::to_string(dropped_) +
               " bytes of its standard error dropped (lines cut at " + std::to_string(limits_.line_bytes) +
               " bytes, at most " + std::to_string(limits_.total_bytes) + " bytes in all)\n");
    }
}

}  // namespace quill
