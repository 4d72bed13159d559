// The browser build's TOML reader reads a floating-point value's text (already checked against
// the grammar: digits, a point, an exponent) with the browser's own number reading, which
// gives the nearest double as the C library does.
mergeInto(LibraryManager.library, {
  wormpit_toml_text_to_double: function(text, length) {
    return Number(UTF8ToString(text, length));
  },
});
