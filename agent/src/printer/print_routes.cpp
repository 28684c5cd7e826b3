#include "printer/print_routes.h"

namespace brisko {

Reply handle_print(const LogCallback&, std::string_view, std::string_view) {
    return text_reply(500, "kon printerlijst niet ophalen");
}

Reply handle_printers() { return text_reply(500, "kon printerlijst niet ophalen"); }

}  // namespace brisko
