#pragma once
#include <string_view>

namespace korv {

// Message boxes as the programs show them: task-modal, without owner.
enum class MessageIcon : unsigned { None = 0, Error = 0x10, Question = 0x20, Exclamation = 0x30, Information = 0x40 };
enum class MessageButtons : unsigned { Ok = 0, YesNo = 4 };

inline constexpr std::u16string_view kDefaultCaption = u"信息：";

// Returns the button id (IDOK, IDYES, IDNO ...).
int ShowMessage(std::u16string_view text, MessageIcon icon = MessageIcon::None,
                std::u16string_view caption = kDefaultCaption,
                MessageButtons buttons = MessageButtons::Ok);

}  // namespace korv
