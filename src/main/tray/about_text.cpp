/*
 * Builds the About box's text line by line from shared labels, each picked in the chosen language,
 * with the absent mark standing in for a missing store or remote-support id.
 */
#include "src/main/tray/about_text.h"

#include "src/main/tray/menu_model.h"

namespace brisko {

std::string about_text(bool french, const std::optional<std::string>& store_id,
                       std::string_view remote_support_id) {
    // Turns each picked label into a string so it joins with the other parts.
    const auto label = [french](const LocalText& text) { return std::string(pick(text, french)); };
    std::string text;
    text += std::string(kProductName) + " " + label(kForThisSystem) + "\n";
    text += label(kVersionLabel) + " " + BRISKO_VERSION + "\n";
    text += "\n";
    // A paired till shows its store id exactly as stored, even when that is empty.
    text += label(kStoreLabel) + ": " + (store_id ? *store_id : std::string(kAbsent)) + "\n";
    // Only an empty id counts as absent; an id of spaces is shown as it is.
    text += label(kRemoteIdLabel) + ": " +
            std::string(remote_support_id.empty() ? kAbsent : remote_support_id) + "\n";
    text += "\n";
    text += std::string(BRISKO_MAKER_LINE) + "\n";
    text += label(kSupportLineLabel) + ": " + BRISKO_SUPPORT_EMAIL;
    return text;
}

}  // namespace brisko
