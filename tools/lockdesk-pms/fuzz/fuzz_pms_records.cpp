// Feeds arbitrary bytes to the PMS record reader, in chunks whose size the
// input chooses, and to a link that answers every key request. A record that
// is read must encode back to bytes that read as the same record, and the
// link must never send bytes that do not read as records.

#include "pms/PmsLink.h"
#include "pms/PmsRecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int chunk = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    Pms::Framer framer;
    for (qsizetype i = 0; i < bytes.size(); i += chunk)
        for (const Pms::Framer::Item &item : framer.feed(bytes.mid(i, chunk))) {
            if (!item.Ok)
                continue;
            Pms::Record again;
            QString error;
            const QByteArray wire = item.Rec.encode();
            if (!Pms::ParseRecord(wire.mid(1).chopped(1), &again, &error) || again.Type != item.Rec.Type ||
                again.Fields.size() != item.Rec.Fields.size())
                std::abort();
        }

    Pms::Framer check;
    Pms::Link::Hooks hooks;
    hooks.send = [&check](const QByteArray &out) {
        for (const Pms::Framer::Item &item : check.feed(out))
            if (!item.Ok)
                std::abort();
    };
    hooks.keyRequest = [](const Pms::Record &r) { return Pms::KeyAnswer(r, Pms::Status::Ok); };
    Pms::Link link(hooks, 1000);
    link.connected(0, false);
    link.receive(QByteArray("\x02LS|\x03", 5), 0);
    link.receive(bytes, 1);
    link.tick(5000);
    return 0;
}
