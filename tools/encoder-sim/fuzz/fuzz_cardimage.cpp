// libFuzzer target of the card-image reader: any bytes lying in a card file
// must be refused or read back, never crash the encoder library.

#include "CardImage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kwsim::Card card;
    // Without the checksum the structure checks are reached by random input.
    if (kwsim::parse(data, size, card, /*checkCrc=*/false) == kwsim::ParseResult::Ok) {
        // What was read writes out to an image that reads back the same.
        const std::vector<uint8_t> bytes = kwsim::serialize(card);
        kwsim::Card again;
        if (kwsim::parse(bytes.data(), bytes.size(), again) != kwsim::ParseResult::Ok ||
            kwsim::serialize(again) != bytes)
            std::abort();
    }
    kwsim::parse(data, size, card, /*checkCrc=*/true);
    kwsim::ProgrammingUnit unit;
    kwsim::parseUnit(data, size, unit);
    return 0;
}
