// A queue's default paper from its media-col-default: what the scheduler takes from the PPD of a
// queue that has one. A raw queue has none.

#include <cups/cups.h>

#include "printer/cups_connection.h"
#include "printer/spooler.h"
#include "src/native/printer_paper.h"

namespace brisko {

namespace {

// CUPS measures media in hundredths of a millimetre.
double points(int hundredths_of_mm) {
    return hundredths_of_mm * 72.0 / 2540.0;
}

int member(ipp_t* collection, const char* name) {
    return ippGetInteger(ippFindAttribute(collection, name, IPP_TAG_INTEGER), 0);
}

// The paper in a media-col value; nothing when it gives no size.
std::optional<PrinterPaper> paper_in(ipp_t* media) {
    ipp_attribute_t* size = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* dimensions = ippGetCollection(size, 0);
    const int width = member(dimensions, "x-dimension");
    const int height = member(dimensions, "y-dimension");
    if (width <= 0 || height <= 0) return std::nullopt;
    return PrinterPaper{points(width),
                        points(height),
                        points(member(media, "media-left-margin")),
                        points(member(media, "media-top-margin")),
                        points(member(media, "media-right-margin")),
                        points(member(media, "media-bottom-margin"))};
}

}  // namespace

Expected<PrinterPaper> printer_paper(std::string_view printer) {
    const auto uri = printer_uri(printer);
    if (!uri) return Failure{open_failed_text(printer)};
    CupsConnection connection(kCupsQuestionLimit);
    const auto reply = connection.request(printer_attributes_request(*uri, {"media-col-default"}));
    switch (reply.answer) {
        case CupsAnswer::done:
            break;
        case CupsAnswer::no_answer:
            return Failure{std::string(kNoAnswerText)};
        case CupsAnswer::not_found:
        case CupsAnswer::refused:
            return Failure{open_failed_text(printer)};
    }
    ipp_attribute_t* media =
        ippFindAttribute(reply.ipp.get(), "media-col-default", IPP_TAG_BEGIN_COLLECTION);
    if (const auto paper = paper_in(ippGetCollection(media, 0))) return *paper;
    return kUndescribedPaper;
}

}  // namespace brisko
