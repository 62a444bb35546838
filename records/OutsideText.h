#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace tarnwhistle
{

/** The one gate in front of the framework's XML and JSON parsers for text that
    comes from outside (a host chunk, an embedded profile, a store, scene,
    Character or import file, an IR file's XML chunk).

    The framework's parsers trust what they read: they recurse once per nesting
    level, read past the end of invalid UTF-8 and can loop for ever on some
    processing instructions. Text reaches them only when it is no longer than
    its cap, is valid UTF-8, nests no deeper than the limit below, holds no more
    names, elements, attributes, members or values than the bounds below and,
    for XML, holds no processing instruction after the declaration and no
    document type with an internal subset. */
enum class OutsideTextKind
{
    json,
    xml
};

/** Deeper than anything we write (a state chunk nests four elements, a store
    file five levels), far shallower than what exhausts a thread's stack. */
inline constexpr int maxOutsideTextNesting = 64;

/** Bounds on how many things one text may hold, whatever its size. The
    framework's readers and writers pay for each thing far more than for a
    byte of a long value, and for some they pay again and again:
    - each attribute of an element and each member of an object is looked up
      among those already set before it is added, so one element or object
      costs time in the square of its size (a crafted chunk of 95,000
      attribute names or a file of 320,000 keys stalled the host for most of a
      minute);
    - every name (of an element, attribute or member) goes into the
      framework's one sorted pool of names, which moves all the names after it
      for each new one, so a text of many distinct names costs time in their
      square;
    - each element or value builds several objects, and a state is written
      again up to three times when a host saves it.
    We write at most about thirty attributes or members on one element or
    object, some sixty distinct names, a few dozen elements, about a hundred
    attributes and a few thousand values in one text. */
inline constexpr int maxXmlAttributesPerElement = 128;
inline constexpr int maxJsonMembersPerObject = 128;
inline constexpr int maxOutsideTextNames = 4096;
inline constexpr int maxXmlElements = 8192;
inline constexpr int maxXmlAttributes = 16384;
/** Items, members, objects and arrays together. */
inline constexpr int maxJsonValues = 1 << 17;

/** The cap for store, scene, Character and import files and for one history line. */
inline constexpr std::size_t maxStoreTextBytes = 4u << 20;

/** Checks raw bytes. A NUL byte ends the text, as it does for the framework's
    string constructors. Fails with a short reason. */
juce::Result checkOutsideText(const char* utf8, std::size_t numBytes, OutsideTextKind kind,
                              std::size_t maxBytes);

/** The same for text already held in a string (an attribute of a chunk, a line). */
juce::Result checkOutsideText(const juce::String& text, OutsideTextKind kind, std::size_t maxBytes);

/** Strict UTF-8: every sequence complete and shortest, no surrogates, nothing past
    U+10FFFF. */
bool isStrictUtf8(const char* utf8, std::size_t numBytes);

/** A path handed in from outside as bytes: a drop, a file chooser's answer.
    Its bytes must be strict UTF-8 and it must hold no U+FFFD: the framework
    reads every sequence that is not valid UTF-8 as U+FFFD, so a path holding
    one no longer names the file whose bytes it came from. Such a path is
    refused, never opened or created. */
bool isStrictUtf8Path(const juce::String& path);

/** What an import or export says of a file whose path fails isStrictUtf8Path. */
inline constexpr const char* invalidFileNameText = "File name is not valid UTF-8";

/** Parses outside XML once it passes the gate; nullptr for anything refused or broken. */
std::unique_ptr<juce::XmlElement> parseOutsideXml(const char* utf8, std::size_t numBytes,
                                                  std::size_t maxBytes);
std::unique_ptr<juce::XmlElement> parseOutsideXml(const juce::String& text, std::size_t maxBytes);

/** Parses outside JSON once it passes the gate; void for anything refused or broken. */
juce::var parseOutsideJson(const juce::String& text, std::size_t maxBytes);

} // namespace tarnwhistle
