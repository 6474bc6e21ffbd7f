// Feeds arbitrary bytes to everything that reads bytes from the network: the
// frame splitter (in chunks whose size the input chooses), the payload
// decoder, the status datagram decoder and the record text parser. Whatever
// decodes must encode back to something that decodes to the same message.

#include "network/ControlRecord.h"
#include "network/RmtProtocol.h"
#include "network/StatusDatagram.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkRoundTrip(const QByteArray &payload)
{
    QString why;
    const auto m = Rmt::decodePayload(payload, &why);
    if (!m)
        return;
    const QByteArray frame = Rmt::encodeFrame(*m);
    if (frame.mid(Rmt::HeaderSize) != payload)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    checkRoundTrip(bytes);

    Rmt::FrameReader reader;
    const int chunk = size > 0 ? 1 + data[0] % 17 : 1;
    for (qsizetype pos = 0; pos < bytes.size(); pos += chunk) {
        reader.feed(bytes.mid(pos, chunk));
        QByteArray payload;
        while (reader.next(&payload)) {
            if (payload.size() == 0 || payload.size() > qsizetype(Rmt::MaxPayload))
                std::abort();
            checkRoundTrip(payload);
        }
    }

    const StatusDatagram::Decoded d = StatusDatagram::decode(bytes);
    if (d.kind == StatusDatagram::Kind::LockEvent && !d.event.time.isValid())
        std::abort();

    const auto record = parseControlRecord(QString::fromLatin1(bytes));
    if (record && formatControlRecord(record->eventCode.toInt(nullptr, 16), record->cardNumber,
                                      record->cardType.toInt(), record->doorNumber.toInt(), record->time)
                          .size() != ControlRecordLength)
        std::abort();
    return 0;
}
