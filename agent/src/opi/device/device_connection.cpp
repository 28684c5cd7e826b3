/*
 * Serves one device-port connection: it reads framed messages, applies each DeviceRequest's Output
 * elements to the current shared payment as display text or kept receipts, turns an Input into a
 * yes/no question on that payment that waits for the cashier's answer through an answer channel,
 * and writes a DeviceResponse back. Shared payment state is touched only under opi.mutex. Reading
 * goes through the original socket and writing through a duplicate, each with its own time limit.
 */
#include "opi/device/device_connection.h"

#include <algorithm>

#include "common/log_text.h"
#include "common/utf8.h"
#include "opi/device/answer_channel.h"
#include "opi/framing/frame.h"
#include "opi/routes/payment_bounds.h"

namespace brisko {

namespace {

// Logged for each output that apply_device_output reports as not kept.
constexpr std::string_view kReceiptsFull =
    "verdere bonnen worden niet bewaard (meer dan 64 bonnen of 1 MiB)";

// Lowers only A to Z, so UTF-8 bytes above 0x7F pass through unchanged.
std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Lines are joined by '\n' with none at the end: {"a", "b"} gives "a\nb".
std::string join_lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined += lines[i];
    }
    return joined;
}

// Shows, prints or records each Output of the request against the current payment.
std::vector<std::string> apply_outputs(OpiShared& opi, const XmlElement& request) {
    std::vector<std::string> targets;
    for (const XmlElement* output : find_descendants(request, "Output")) {
        const std::string target = xml_attr(*output, "OutDeviceTarget");
        const auto lines = output_lines(*output);
        bool without_payment = false;
        std::string full_payment;
        {
            const std::lock_guard lock(opi.mutex);
            if (!opi.state.current) {
                without_payment = true;
            } else if (apply_device_output(*opi.state.current, target, lines)) {
                full_payment = opi.state.current->id;
            }
        }
        // Logging waits until the lock is released, so the log callback never runs under
        // opi.mutex.
        if (without_payment) {
            opi.log_callback("[OPI] Uitvoer zonder lopende betaling (" + log_value(target) + ")");
        }
        if (!full_payment.empty()) {
            opi.log_callback("[OPI] Betaling " + full_payment + ": " + std::string(kReceiptsFull));
        }
        // Every target is reported back, even one that found no payment.
        targets.push_back(target);
    }
    return targets;
}

// Opens the question on the current payment and waits for the cashier's answer; nothing when
// there is no payment, the wait ran out, or a later question replaced this one.
std::optional<bool> ask_question(OpiShared& opi, const XmlElement& input) {
    const XmlElement* command = find_descendant(input, "Command");
    const std::string commando =
        command ? bounded_terminal_text(std::string(trim_unicode_whitespace(command->text)))
                : std::string();
    AnswerReceiver receiver;
    {
        const std::lock_guard lock(opi.mutex);
        if (!opi.state.current) return std::nullopt;
        // The Invoer holds this channel's sender and the current bericht; when it is replaced and
        // that was the last sending side, the wait below ends at once with nothing.
        opi.state.current->invoer = Invoer{receiver.sender(), opi.state.current->bericht, commando};
    }
    // Waits outside the lock so that the cashier's answer can be put in meanwhile.
    const auto answer = receiver.wait_for(opi.timings.question);
    {
        const std::lock_guard lock(opi.mutex);
        // Only our own question is closed: a later one from another connection stays open.
        auto& current = opi.state.current;
        if (current && current->invoer && current->invoer->answer &&
            receiver.owns(*current->invoer->answer)) {
            current->invoer.reset();
        }
    }
    return answer;
}

// Applies one DeviceRequest and returns what its answer reports.
DeviceAnswer serve_request(OpiShared& opi, const XmlElement& request) {
    DeviceAnswer answer;
    // Outputs go first, so display text in the same request is already set when the question
    // copies bericht.
    answer.output_targets = apply_outputs(opi, request);
    if (const XmlElement* input = find_descendant(request, "Input")) {
        answer.had_input = true;
        answer.input_answer = ask_question(opi, *input);
        answer.input_target = xml_attr(*input, "InDeviceTarget");
    }
    return answer;
}

}  // namespace

std::vector<std::string> output_lines(const XmlElement& output) {
    std::vector<std::string> lines;
    for (const XmlElement* line : find_descendants(output, "TextLine")) {
        std::string text = line->text;
        // Only trailing spaces, CR and LF are cut: "Totaal  \r\n" becomes "Totaal"; leading spaces
        // stay.
        while (!text.empty() &&
               (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
            text.pop_back();
        }
        lines.push_back(std::move(text));
    }
    return lines;
}

bool apply_device_output(Betaling& payment, const std::string& target,
                         const std::vector<std::string>& lines) {
    const std::string lower = ascii_lower(target);
    // Any target without "display" in it, in any letter case, is kept as a receipt, and
    // keep_receipt's result is passed on.
    if (lower.find("display") == std::string::npos) return keep_receipt(payment, target, lines);
    std::string text(trim_unicode_whitespace(join_lines(lines)));
    // The cashier's display always shows the latest text; the customer's only fills a gap.
    if (!text.empty() && (lower.find("cashier") != std::string::npos || payment.bericht.empty())) {
        payment.bericht = bounded_terminal_text(std::move(text));
        payment.berichtNr += 1;
    }
    return false;
}

std::string device_response(const XmlElement& request, const DeviceAnswer& answer) {
    const bool answered = answer.input_answer.has_value();
    // Only an Input left unanswered fails the request; outputs alone always report Success.
    const bool success = !answer.had_input || answered;
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceResponse RequestType=\"" +
        xml_escape(xml_attr(request, "RequestType")) + "\"";
    // Each of these attributes is echoed back escaped, and left out when empty.
    for (const char* name : {"ApplicationSender", "WorkstationID", "POPID", "RequestID"}) {
        const std::string value = xml_attr(request, name);
        if (!value.empty()) text += std::string(" ") + name + "=\"" + xml_escape(value) + "\"";
    }
    text += std::string(" OverallResult=\"") + (success ? "Success" : "Timeout") + "\">\n";
    for (const std::string& target : answer.output_targets) {
        text +=
            "  <Output OutDeviceTarget=\"" + xml_escape(target) + "\" OutResult=\"Success\"/>\n";
    }
    if (answer.had_input) {
        text += "  <Input InDeviceTarget=\"" + xml_escape(answer.input_target) + "\" InResult=\"" +
                (answered ? "Success" : "Timeout") + "\">\n";
        // A timed-out Input gets InResult="Timeout" and no InputValue.
        if (answered) {
            text += std::string("    <InputValue><InBoolean>") +
                    (*answer.input_answer ? "true" : "false") + "</InBoolean></InputValue>\n";
        }
        text += "  </Input>\n";
    }
    text += "</DeviceResponse>";
    return text;
}

void handle_device_connection(std::shared_ptr<OpiShared> opi, UniqueFd connection,
                              std::uint64_t place) {
    // Writes go through a second handle with its own send time-out while the reader owns the
    // original; if duplicating fails, the connection closes as the function returns.
    UniqueFd writer(duplicate_socket(connection.get()));
    if (!writer) return;
    set_socket_timeout(writer.get(), SO_SNDTIMEO, opi->timings.send);
    FrameReader reader(std::move(connection));
    for (;;) {
        // A fresh deadline bounds the wait for each next message.
        reader.set_deadline(std::chrono::steady_clock::now() + opi->timings.device_read);
        const auto message = read_frame(*opi, reader);
        if (!message) {
            // An error reading "EOF" ends the loop without a log line.
            if (message.error() != "EOF")
                opi->log_callback("[OPI] Toestelverbinding: " + log_value(message.error()));
            return;
        }
        const auto request = parse_xml(*message);
        // A message that is not a DeviceRequest is skipped, and the connection keeps reading.
        if (!request || request->name != "DeviceRequest") {
            opi->device_connections.heard(place, false);
            opi->log_callback("[OPI] Onbekend bericht op toestelpoort genegeerd");
            continue;
        }
        // The place is marked true only while a request is being served, and false again once it
        // is answered or skipped.
        opi->device_connections.heard(place, true);
        const DeviceAnswer answer = serve_request(*opi, *request);
        if (const auto error = write_frame(*opi, writer.get(), device_response(*request, answer))) {
            opi->log_callback("[OPI] Kon antwoord niet terugsturen: " + log_value(*error));
            // A failed write ends the connection; the reader and writer close as the function
            // returns.
            return;
        }
        opi->device_connections.heard(place, false);
    }
}

}  // namespace brisko
