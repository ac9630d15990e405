// What fills a lobby seat: nobody, the local human, the built-in AI or a Python bot script.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quill {

struct PlayerSlotType {
    struct Empty {
        friend bool operator==(const Empty&, const Empty&) = default;
    };
    struct Human {
        friend bool operator==(const Human&, const Human&) = default;
    };
    struct SimpleAi {
        friend bool operator==(const SimpleAi&, const SimpleAi&) = default;
    };
    struct PythonBot {
        std::string name;  // display name
        std::string path;  // script path
        friend bool operator==(const PythonBot&, const PythonBot&) = default;
    };
    using Variant = std::variant<Empty, Human, SimpleAi, PythonBot>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, PlayerSlotType>)
    PlayerSlotType(T&& t) : v(std::forward<T>(t)) {}
    PlayerSlotType() : v(Empty{}) {}

    bool is_empty() const { return std::holds_alternative<Empty>(v); }
    bool is_human() const { return std::holds_alternative<Human>(v); }
    bool is_simple_ai() const { return std::holds_alternative<SimpleAi>(v); }
    const PythonBot* bot() const { return std::get_if<PythonBot>(&v); }

    friend bool operator==(const PlayerSlotType&, const PlayerSlotType&) = default;
};

// "Empty", "Human", "Simple AI" or the bot's display name.
inline std::string_view slot_display_text(const PlayerSlotType& slot) {
    if (slot.is_human()) return "Human";
    if (slot.is_simple_ai()) return "Simple AI";
    if (const PlayerSlotType::PythonBot* b = slot.bot()) return b->name;
    return "Empty";
}

}  // namespace quill
