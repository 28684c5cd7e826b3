#include "browser_args.h"

namespace brisko {

namespace {

// "msWebOOUI" and friends are Edge's names; other Chromium builds ignore unknown features.
constexpr char kBaseArgs[] =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,Translate,TranslateUI "
    "--autoplay-policy=no-user-gesture-required";
constexpr char kKioskPrinting[] = " --kiosk-printing";

}  // namespace

QString browser_args(bool silent_print) {
    QString args = QString::fromLatin1(kBaseArgs);
    if (silent_print) args += QString::fromLatin1(kKioskPrinting);
    return args;
}

}  // namespace brisko
