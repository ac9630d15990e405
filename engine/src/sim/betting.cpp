// A poker-style betting round among seats: blinds, actions in turn, and the pots at its end.
#include "sim/betting.h"

#include <algorithm>
#include <limits>

namespace quill {
namespace {

// Saturates a 64-bit total to the int32 range; pot amounts and total_pot add up in 64 bits and
// clamp here.
int32_t clamp_to_i32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// Folded and all-in seats are skipped in turn order and in the end-of-round check; Waiting, Called
// and Raised seats may still act.
bool can_act(SeatStatus s) { return s != SeatStatus::Folded && s != SeatStatus::AllIn; }

// Posts min(stack, blind); a stack below the blind goes all in.
void post_blind(BettingSeat& seat, int32_t blind) {
    const int32_t posted = std::min(seat.stack, blind);
    // Only a stack strictly below the blind goes all in; a stack equal to it posts everything and
    // keeps its status with 0 chips.
    const bool short_stack = seat.stack < blind;
    seat.stack -= posted;
    seat.committed = posted;
    if (short_stack) seat.status = SeatStatus::AllIn;
}

// Raising the bet reopens the action for everyone.
void raise_bet_to_committed(BettingState& st, const BettingSeat& seat) {
    // The raiser's own flag is cleared too, but process_action sets it again right after, so only
    // the others owe an action.
    if (seat.committed > st.current_bet) {
        st.current_bet = seat.committed;
        std::fill(st.acted.begin(), st.acted.end(), false);
    }
}

// Goes on while two or more seats are unfolded and some seat able to act has not acted since the
// last raise or sits below the bet; once all but one fold it ends regardless.
bool round_goes_on(const BettingState& st) {
    size_t not_folded = 0;
    bool someone_must_act = false;
    for (size_t i = 0; i < st.seats.size(); ++i) {
        const BettingSeat& seat = st.seats[i];
        if (seat.status != SeatStatus::Folded) not_folded += 1;
        if (can_act(seat.status) && (!st.acted[i] || seat.committed < st.current_bet)) {
            someone_must_act = true;
        }
    }
    return not_folded > 1 && someone_must_act;
}

// One pot per distinct positive committed level, folded seats' chips included.
std::vector<Pot> build_pots(const std::vector<BettingSeat>& seats) {
    const bool all_folded = std::all_of(seats.begin(), seats.end(), [](const BettingSeat& s) {
        return s.status == SeatStatus::Folded;
    });
    // If every seat folded, the committed chips form no pot.
    if (all_folded) return {};

    // Each distinct positive commitment is a level, ascending; e.g. commitments 50 (folded), 100,
    // 300, 300 give levels 50, 100, 300.
    std::vector<int32_t> levels;
    for (const BettingSeat& s : seats) {
        if (s.committed > 0) levels.push_back(s.committed);
    }
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());

    std::vector<Pot> pots;
    int32_t prev = 0;
    for (const int32_t level : levels) {
        Pot pot;
        int64_t contributors = 0;
        for (size_t i = 0; i < seats.size(); ++i) {
            // Every seat that reached the level pays its slice, folded ones too, but only unfolded
            // ones may win it; a level reached only by folded seats gives a pot with no eligible
            // seat.
            if (seats[i].committed < level) continue;
            contributors += 1;
            if (seats[i].status != SeatStatus::Folded) pot.eligible.push_back(i);
        }
        // In the example: 50 × 4 = 200, 50 × 3 = 150, 200 × 2 = 400, together the 750 committed.
        pot.amount = clamp_to_i32((int64_t{level} - prev) * contributors);
        pots.push_back(std::move(pot));
        prev = level;
    }
    return pots;
}

}  // namespace

BettingState BettingState::new_round(std::span<const int32_t> stacks, size_t n,
                                     std::span<const ItemKind> items,
                                     std::optional<size_t> human, uint64_t dealer) {
    BettingState st;
    // Stays BIG_BLIND even when the big blind seat could post less.
    st.current_bet = BIG_BLIND;
    if (n == 0) {
        st.round_over = true;
        return st;
    }
    for (size_t i = 0; i < n; ++i) {
        BettingSeat seat;
        seat.player = i;
        if (i < items.size()) seat.item = items[i];
        seat.stack = i < stacks.size() ? stacks[i] : 0;
        seat.is_human = human.has_value() && *human == i;
        st.seats.push_back(seat);
    }
    // E.g. dealer 5 with n = 3: seat 2 posts the small blind, seat 0 the big blind, and seat 1
    // acts first.
    st.small_blind_seat = static_cast<size_t>(dealer % n);
    st.big_blind_seat = (st.small_blind_seat + 1) % n;
    post_blind(st.seats[st.small_blind_seat], SMALL_BLIND);
    post_blind(st.seats[st.big_blind_seat], BIG_BLIND);

    // Takes the first seat after the big blind that can act; if the blinds left nobody able to
    // act, to_act stays at that first seat.
    const size_t after_big_blind = (st.big_blind_seat + 1) % n;
    st.to_act = after_big_blind;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (after_big_blind + k) % n;
        if (can_act(st.seats[i].status)) {
            st.to_act = i;
            break;
        }
    }
    // Blinds are not actions, so even when everyone calls, the big blind still gets a turn.
    st.acted.assign(n, false);
    return st;
}

bool BettingState::process_action(uint8_t action, int32_t amount) {
    if (round_over) return true;
    const size_t s = to_act;
    BettingSeat& seat = seats[s];

    switch (action) {
        case BET_CHECK_OR_CALL: {
            // Computed in 64 bits; a stack short of it goes all in for what it has, staying below
            // the bet.
            const int64_t need = int64_t{current_bet} - seat.committed;
            if (seat.stack < need) {
                seat.committed += seat.stack;
                seat.stack = 0;
                seat.status = SeatStatus::AllIn;
            } else {
                seat.committed = current_bet;
                seat.stack -= static_cast<int32_t>(need);
                seat.status = SeatStatus::Called;   // even when that empties the stack
            }
            break;
        }
        case BET_RAISE: {
            // Amounts come from outside (bots, typed text): widen before adding.
            const int64_t wanted = int64_t{current_bet} + std::max(amount, MIN_RAISE);
            // At least MIN_RAISE above the bet, capped by the whole stack; e.g. bet 100, committed
            // 50, stack 120, amount 300: target min(400, 170) = 170, pay 120 equals the stack, so
            // AllIn and the bet becomes 170.
            const int64_t target = std::min(wanted, int64_t{seat.committed} + seat.stack);
            const int32_t pay = static_cast<int32_t>(target - seat.committed);
            seat.status = pay == seat.stack ? SeatStatus::AllIn : SeatStatus::Raised;
            seat.stack -= pay;
            seat.committed += pay;
            raise_bet_to_committed(*this, seat);
            break;
        }
        case BET_ALL_IN:
            seat.committed += seat.stack;
            seat.stack = 0;
            seat.status = SeatStatus::AllIn;
            // Only a total above current_bet reopens the action; a shorter all-in leaves the
            // others alone.
            raise_bet_to_committed(*this, seat);
            break;
        // BET_FOLD and every unknown code land here.
        default:
            seat.status = SeatStatus::Folded;
            break;
    }
    // Set after any flag reset, so the raiser does not owe itself another turn.
    acted[s] = true;

    if (round_goes_on(*this)) {
        const size_t n = seats.size();
        // Searches forward with wrap-around; it may land back on s when that seat alone can still
        // act.
        for (size_t k = 1; k <= n; ++k) {
            const size_t i = (s + k) % n;
            if (can_act(seats[i].status)) {
                to_act = i;
                break;
            }
        }
        return false;
    }
    round_over = true;
    pots = build_pots(seats);
    return true;
}

// Ends as process_action would, without applying an action; statuses stay.
void BettingState::end_now() {
    if (round_over) return;
    round_over = true;
    pots = build_pots(seats);
}

int32_t BettingState::call_amount() const {
    // Also covers a table with no seats, where to_act 0 is out of range.
    if (round_over || to_act >= seats.size()) return 0;
    const BettingSeat& seat = seats[to_act];
    const int64_t need = int64_t{current_bet} - seat.committed;
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(seat.stack, need)));
}

int32_t BettingState::total_pot() const {
    int64_t sum = 0;
    // Summed in 64 bits so large stacks cannot overflow before clamping.
    for (const BettingSeat& s : seats) sum += s.committed;
    return clamp_to_i32(sum);
}

std::vector<size_t> BettingState::non_folded_indices() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < seats.size(); ++i) {
        if (seats[i].status != SeatStatus::Folded) out.push_back(i);
    }
    return out;
}

}  // namespace quill
