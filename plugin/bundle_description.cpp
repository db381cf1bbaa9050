/*
 * Builds the bundle's Turtle documents as strings, each headed by the same prefix block. The
 * manifest names the plugin and every preset by the same presetUri that the presets document uses,
 * so the subjects in both agree and a host finds each preset's values through rdfs:seeAlso. The
 * plugin document lists four fixed ports, then one integer control port per parameter in port
 * order, closes the plugin subject with a period and appends the port groups that those ports
 * point to. One preset body serves both the presets document and the single self-describing preset
 * files, so both carry the same values.
 */
#include "plugin/bundle_description.h"

#include <cstdio>

#include "plugin/param_choices.h"
#include "plugin/port_layout.h"
#include "plugin/port_words.h"
#include "synth/param_id.h"
#include "synth/param_reference.h"
#include "synth/starting_sound.h"

// Every document starts with this block, so each file parses on its own; the blank line separates
// it from the first subject.
static const char* const PREFIXES =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// A Turtle string literal.
static std::string quoted(const std::string& text) {
    // Backslash and double quote get a backslash in front, and a newline becomes the two
    // characters \n: the text a"b comes out as "a\"b".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// snprintf cuts at 63 characters instead of running past the buffer; every pattern passed here is
// one short line holding one unsigned value.
static std::string format(const char* pattern, unsigned value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string presetUri(const std::string& name) {
    std::string uri = PRESET_URI_PREFIX;
    // Only ASCII letters, digits, '-' and '_' stay: "Bass 2!" becomes the prefix followed by
    // "Bass_2_", and each byte of a multibyte character becomes its own '_'.
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        uri += plain ? c : '_';
    }
    return uri;
}

std::string manifestTurtle(const std::vector<PresetSound>& presets) {
    std::string out = PREFIXES;
    // The manifest names the binary and points at the plugin document for the ports; the period
    // ends this subject before the presets follow.
    out += std::string("<") + PLUGIN_URI + ">\n    a lv2:Plugin, lv2:InstrumentPlugin ;\n";
    out += std::string("    lv2:binary <") + PLUGIN_BINARY + "> ;\n";
    out += "    rdfs:seeAlso <quillmoor.ttl> .\n";
    for (const PresetSound& preset : presets) {
        // Each preset here only says what it is and where its values are; the presets document
        // describes it in full under the same URI.
        out += "\n<" + presetUri(preset.name) + ">\n    a pset:Preset ;\n";
        out += std::string("    lv2:appliesTo <") + PLUGIN_URI + "> ;\n";
        out += "    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out;
}

static std::string groupUri(const PortGroup& group) { return std::string("<") + PLUGIN_URI + "#" + group.symbol + ">"; }

// The port groups in the order of their first port.
static std::string groupsTurtle() {
    std::string out;
    std::vector<std::string> written;
    // Walking the ports rather than the groups puts the groups in the order a host first meets
    // them; the seen check writes each group only once.
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        PortGroup group = portGroup(paramOfPort(n));
        bool seen = false;
        for (const std::string& symbol : written) seen = seen || symbol == group.symbol;
        if (seen) continue;
        written.push_back(group.symbol);
        out += groupUri(group) + "\n    a pg:InputGroup ;\n";
        out += "    lv2:symbol " + quoted(group.symbol) + " ;\n";
        // Hosts differ in which they show as the group's heading: give both.
        out += "    lv2:name " + quoted(group.label) + " ;\n";
        out += "    rdfs:label " + quoted(group.label) + " .\n\n";
    }
    return out;
}

// A choice's port takes only its choices' bytes; any other port shows
// what the landmark bytes mean ("50: 1.2 kHz").
static std::string scalePoints(uint32_t param) {
    std::string out;
    ParamChoices choices = choicesOfParam(param);
    // A parameter with choices becomes an enumeration listing exactly its choices, and the
    // landmark labels below are never written for it.
    if (choices.count > 0) {
        out += ", lv2:enumeration";
        for (uint32_t i = 0; i < choices.count; ++i) {
            // The first point opens lv2:scalePoint after a semicolon that ends the port's previous
            // statement; every later one is joined to the same list by a comma.
            out += i == 0 ? " ;\n        lv2:scalePoint " : " ,\n            ";
            out += "[ rdfs:label " + quoted(choices.choices[i].label) +
                   format(" ; rdf:value %u ]", choices.choices[i].byte);
        }
        return out;
    }
    bool first = true;
    for (uint8_t byte : PARAM_LANDMARK_BYTES) {
        std::string value = paramValueText(int(param), byte);
        // A landmark whose text is empty or a dash gets no point; when none has text the result is
        // empty, and lv2:integer stays the port's last statement.
        if (value.empty() || value == "-") continue;
        out += first ? " ;\n        lv2:scalePoint " : " ,\n            ";
        out += "[ rdfs:label " + quoted(format("%u: ", byte) + value) + format(" ; rdf:value %u ]", byte);
        first = false;
    }
    return out;
}

static std::string paramPort(uint32_t index, uint32_t param) {
    // paramSymbol fills this 32-byte buffer; preset bodies name their ports by this same symbol.
    char symbol[32];
    paramSymbol(param, symbol);
    std::string out = "[\n        a lv2:InputPort, lv2:ControlPort ;\n";
    // The index is the port's position and param is the parameter it carries; the two differ
    // because the ports follow paramOfPort's order.
    out += format("        lv2:index %u ;\n", index);
    out += std::string("        lv2:symbol \"") + symbol + "\" ;\n";
    out += "        lv2:name " + quoted(portName(param)) + " ;\n";
    // The parameter's reference text becomes the port's comment.
    out += "        rdfs:comment " + quoted(paramReference(int(param)).does) + " ;\n";
    out += "        pg:group " + groupUri(portGroup(param)) + " ;\n";
    // The starting sound: one load, one note, one sound.
    out += format("        lv2:default %u ;\n", STARTING_SOUND[param]);
    out += "        lv2:minimum 0 ;\n";
    // The range is the byte range from 0 to PARAM_BYTE_MAX, and lv2:integer marks the port as
    // taking whole values.
    out += format("        lv2:maximum %u ;\n", unsigned(PARAM_BYTE_MAX));
    // scalePoints continues this statement, so the port's closing bracket follows without a
    // separator.
    out += "        lv2:portProperty lv2:integer" + scalePoints(param);
    return out + "\n    ]";
}

std::string pluginTurtle() {
    std::string out = PREFIXES;
    out += std::string("<") + PLUGIN_URI + ">\n";
    // A project too, so that it can name its licence and maintainer.
    out += "    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n";
    out += "    doap:name \"Quillmoor\" ;\n";
    out += std::string("    doap:license <") + PLUGIN_LICENSE + "> ;\n";
    out += std::string("    doap:maintainer [\n        foaf:name \"") + MAINTAINER_NAME + "\" ;\n";
    out += std::string("        foaf:mbox <mailto:") + MAINTAINER_MAIL + ">\n    ] ;\n";
    out += "    rdfs:comment \"One Quillmoor instrument: its 104 parameters as bytes 0 to 100 (set to the "
           "starting sound), MIDI notes in, stereo out at the player's level, one block of latency.\" ;\n";
    out += "    lv2:requiredFeature urid:map ;\n";
    out += "    lv2:optionalFeature lv2:hardRTCapable, log:log, work:schedule ;\n";
    out += "    lv2:extensionData state:interface, work:interface ;\n";
    // The fixed ports come first: MIDI input as the designated control port, two audio outputs,
    // then the latency output.
    out += "    lv2:port [\n"
           "        a lv2:InputPort, atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        atom:supports midi:MidiEvent ;\n"
           "        lv2:designation lv2:control ;\n";
    out += format("        lv2:index %u ;\n", PORT_MIDI_IN);
    out += "        lv2:symbol \"midi_in\" ;\n        lv2:name \"MIDI in\"\n    ] , [\n"
           "        a lv2:OutputPort, lv2:AudioPort ;\n";
    out += format("        lv2:index %u ;\n", PORT_OUT_LEFT);
    out += "        lv2:symbol \"out_left\" ;\n        lv2:name \"Left\"\n    ] , [\n"
           "        a lv2:OutputPort, lv2:AudioPort ;\n";
    out += format("        lv2:index %u ;\n", PORT_OUT_RIGHT);
    out += "        lv2:symbol \"out_right\" ;\n        lv2:name \"Right\"\n    ] , [\n"
           "        a lv2:OutputPort, lv2:ControlPort ;\n"
           "        lv2:designation lv2:latency ;\n";
    out += format("        lv2:index %u ;\n", PORT_LATENCY);
    out += "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n";
    out += format("        lv2:minimum 0 ;\n        lv2:maximum %u ;\n", PLUGIN_LATENCY_FRAMES);
    out += "        lv2:portProperty lv2:integer, lv2:reportsLatency\n    ]";
    // Each parameter port joins the list after a comma; its index is PORT_FIRST_PARAM plus its
    // place in the port order.
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        out += " , " + paramPort(PORT_FIRST_PARAM + n, paramOfPort(n));
    }
    // The period closes the plugin subject; the groups follow as separate subjects that the ports'
    // pg:group points to.
    return out + " .\n\n" + groupsTurtle();
}

// A preset's description after its subject: the plugin, the label, the
// comment and every port's byte.
static std::string presetBody(const PresetSound& preset) {
    std::string out = "    a pset:Preset ;\n";
    out += std::string("    lv2:appliesTo <") + PLUGIN_URI + "> ;\n";
    out += "    rdfs:label " + quoted(preset.name) + " ;\n";
    // An empty comment is left out rather than written as an empty string.
    if (!preset.comment.empty()) out += "    rdfs:comment " + quoted(preset.comment) + " ;\n";
    out += "    lv2:port";
    for (uint32_t n = 0; n < PARAM_PORT_COUNT; ++n) {
        // Values are read by parameter id, not by port place: port n carries paramOfPort(n), and
        // params is indexed by that id.
        uint32_t param = paramOfPort(n);
        char symbol[32];
        paramSymbol(param, symbol);
        out += n == 0 ? " " : " , ";
        out += std::string("[\n        lv2:symbol \"") + symbol + "\" ;\n";
        // Each byte is written with a fraction part, for example 42.0, so the value is a decimal
        // literal rather than an integer.
        out += format("        pset:value %u.0\n    ]", preset.params[param]);
    }
    return out + " .\n";
}

std::string presetsTurtle(const std::vector<PresetSound>& presets) {
    std::string out = PREFIXES;
    // Each subject matches one in the manifest, because both come from presetUri of the same name.
    for (const PresetSound& preset : presets) out += "<" + presetUri(preset.name) + ">\n" + presetBody(preset) + "\n";
    return out;
}

// The subject <> is the document itself, so the file describes itself under whatever name it is
// saved.
std::string presetFileTurtle(const PresetSound& preset) { return PREFIXES + std::string("<>\n") + presetBody(preset); }

std::string presetBundleManifest(const std::vector<std::string>& files) {
    std::string out = PREFIXES;
    for (const std::string& file : files) {
        // Each file's name is both the subject and its rdfs:seeAlso, and it resolves to the same
        // URI as the <> that the file uses for itself.
        out += "<" + file + ">\n    a pset:Preset ;\n";
        out += std::string("    lv2:appliesTo <") + PLUGIN_URI + "> ;\n";
        out += "    rdfs:seeAlso <" + file + "> .\n\n";
    }
    return out;
}
