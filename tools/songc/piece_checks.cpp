// What the expanded events are checked against: the "events N" lines.
#include "piece_checks.h"

#include <cstdio>

#include "source_text.h"

// perInstrument is read by the same index as source.instruments, so it needs an entry for each
// instrument. A negative expectedEvents means the instrument has no count to check. Twelve events
// where ten are expected gives "(+2)"; eight gives "(-2)", because to_string writes the minus sign
// itself.
std::string eventCountMismatches(const PieceSource& source, const PieceEvents& events) {
    std::string text;
    for (size_t i = 0; i < source.instruments.size(); ++i) {
        const PieceInstrument& instrument = source.instruments[i];
        size_t count = events.perInstrument[i].size();
        if (instrument.expectedEvents >= 0 && count != size_t(instrument.expectedEvents)) {
            long difference = long(count) - instrument.expectedEvents;
            text += sourcePlace(source.fileName, instrument.line) + "instrument '" + instrument.name + "' has " +
                    std::to_string(count) + " events, " + std::to_string(instrument.expectedEvents) +
                    " expected (" + (difference > 0 ? "+" : "") + std::to_string(difference) + ")\n";
        }
    }
    return text;
}

// The std::to_string temporaries last until the end of the snprintf statement, so their c_str
// pointers stay valid for the call. A name longer than 14 characters widens its column instead of
// being cut. The rows shown are those of the first and last events in each list, and the last line
// adds up every instrument's events.
std::string eventCountTable(const PieceSource& source, const PieceEvents& events) {
    std::string text = " #  instrument      events  expected  first row  last row\n";
    size_t total = 0;
    for (size_t i = 0; i < source.instruments.size(); ++i) {
        const std::vector<PieceEvent>& list = events.perInstrument[i];
        char line[160];
        std::snprintf(line, sizeof line, "%2zu  %-14s  %6zu  %8s  %9s  %8s\n", i, source.instruments[i].name.c_str(),
                      list.size(),
                      source.instruments[i].expectedEvents < 0 ? "-"
                                                               : std::to_string(source.instruments[i].expectedEvents).c_str(),
                      list.empty() ? "-" : std::to_string(list.front().row).c_str(),
                      list.empty() ? "-" : std::to_string(list.back().row).c_str());
        text += line;
        total += list.size();
    }
    text += "    all             " + std::to_string(total) + "\n";
    return text;
}

