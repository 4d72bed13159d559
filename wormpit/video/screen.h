// Screen pages, the mode 13h switch, blits, clipping, lines, boxes and bars; the colour
// registers and PAL palette files.
//
// A screen page is 64,000 bytes: 200 rows of 320 palette indices, top row first. The display
// page is the VGA frame buffer; off-screen pages are blocks the application provides.
//
// The program-wide page pointers all point at the frame buffer of the running machine from
// the moment the first Screen of a run is constructed (a Screen needs a running machine, and
// each machine has its own frame buffer). That same moment gives the clip rectangle, the
// current point and colour and the transparent colour their initial values. Objects derived
// from Screen that copy `currentScr` in their constructors therefore see the display page.
// Afterwards the library never reassigns any of them; the application does.
#pragma once

#include <cstdint>

namespace wormpit {

// ---- program-wide drawing state ----------------------------------------------------------

inline constexpr int16_t kScreenWidth = 320;
inline constexpr int16_t kScreenHeight = 200;
inline constexpr int32_t kPageSize = 64000;

// Where Line, Box, Bar and the menu bar draw.
extern uint8_t* currentScr;
// The visible page (the frame buffer).
extern uint8_t* displayScr;
// Working page on which the application composes a frame.
extern uint8_t* processScr;
// Page holding the application's static background.
extern uint8_t* backgrdScr;

// Clip rectangle, inclusive bounds. Written only by Screen::SetClip.
extern int16_t clipXMin, clipYMin, clipXMax, clipYMax;
// Current point (Line leaves its second end point here) and current colour.
extern int16_t crntX, crntY, crntColor;
// Transparent colour of the sprite blits; 0 throughout.
extern uint8_t keyColor;

// The program's copy of the colour table: 256 entries of red, green, blue (0 to 63).
extern uint8_t palette[768];

// ---- clipping against the clip rectangle -------------------------------------------------

// Visible height of `height` rows starting at `top` (0 or less: nothing visible); the first
// visible row goes to `clippedTop`.
int16_t ClippingY(int16_t top, int16_t height, int16_t& clippedTop);
// The same across columns.
int16_t ClippingX(int16_t left, int16_t width, int16_t& clippedLeft);

// Proportional offsets into a scaled image; d must not be 0.
uint16_t GetDataStartY(int16_t y, uint16_t n, uint16_t d);
uint16_t GetDataStartX(int16_t x, uint16_t n, uint16_t d);
uint16_t GetDataLen(uint16_t a, uint16_t d, uint16_t n);

// ---- the Screen class ----------------------------------------------------------------------

class Screen {
 public:
  // Records the current BIOS mode, sets `mode` (clearing the display and loading the
  // default colours) and reads the colour registers into `palette`.
  explicit Screen(uint8_t mode = 0x13);
  // Returns to the mode found at construction (through ResetMode).
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // ---- video mode ----
  static uint8_t GetMode();
  void SetMode(uint8_t mode);
  void ResetMode();

  // ---- clipping, pages and blits ----
  static void SetClip(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  static void Clear(uint8_t* screen, uint8_t col);
  static void Copy(const uint8_t* src, uint8_t* dest);
  static void Copy(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t xx, int16_t yy, const uint8_t* src,
                   uint8_t* dest);
  static void Copy(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* src, uint8_t* dest);
  static void PutImage(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen);
  static void PutImageClip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, const uint8_t* data, uint8_t* screen);
  static void GetImage(int16_t xx, int16_t yy, int16_t xl, int16_t yl, uint8_t* data, const uint8_t* screen);
  static void GetImageClip(int16_t xx, int16_t yy, int16_t xl, int16_t yl, uint8_t* data, const uint8_t* screen);

  // ---- drawing into currentScr; put 1 stores the colour, anything else combines it by XOR ----
  static void Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, uint8_t put);
  static void Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, uint8_t put);
  static void Bar(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t color, uint8_t put);

  // ---- colour registers; `set` bit 0 writes the DAC, bit 1 the table `palette` ----
  static void GetPalette(uint8_t* pal, int16_t start, int16_t len);
  static void SetPalette(const uint8_t* pal, int16_t start, int16_t len);
  static void GetRGB(uint8_t color, uint8_t* r, uint8_t* g, uint8_t* b);
  static void SetRGB(uint8_t color, uint8_t r, uint8_t g, uint8_t b, uint8_t set);
  static void FillRGB(int16_t start, int16_t len, uint8_t r, uint8_t g, uint8_t b, uint8_t set);
  static void FillColor(uint8_t color, int16_t start, int16_t len, uint8_t set);
  // The DAC entry nearest to (r, g, b); ties go to the lowest index.
  static uint8_t ColorSearch(uint8_t r, uint8_t g, uint8_t b);

  // ---- PAL files: the name gets the extension PAL; 0 on success, -1 after a message ----
  // save 2 writes `palette`, anything else the colours the DAC holds.
  static int16_t SavePal(const char* file, uint8_t save);
  // set bit 1 reads the file into pal, bit 0 writes the colours to the DAC.
  static int16_t LoadPal(const char* file, uint8_t set, uint8_t* pal);
  // The same for exactly the path given (no extension forced), for tools handed a path.
  static int16_t SavePalFile(const char* path, uint8_t save);
  static int16_t LoadPalFile(const char* path, uint8_t set, uint8_t* pal);

  // ---- palette effects and colour tools ----
  // A speed is the Delay in ms after each of the 64 steps of a timed effect; 0 acts at once.
  // Rectangles are two corners in any order, both included; they ignore the clip rectangle
  // but never reach outside the page.

  // Remaps every pixel of `screen` (a page) or `len` bytes of `image` from the colours of
  // `pal` to the nearest colours the DAC holds now. Without memory for the colour map it
  // prints "Memory Alloc.. Error." and changes nothing.
  static void FitPal(const uint8_t* pal, uint8_t* screen);
  static void FitPal(uint8_t* image, int32_t len, const uint8_t* pal);
  // Fades the DAC from the colours of `pal` to black, or from black to them; neither `pal`
  // nor `palette` changes.
  static void FadeOut(int16_t speed, const uint8_t* pal);
  static void FadeIn(int16_t speed, const uint8_t* pal);
  // Moves entries start .. end of `palette` round by one place (down, or up when `reverse`
  // is not 0) and writes them to the DAC; an invalid range changes nothing.
  static void Rotate(int16_t start, int16_t end, uint8_t reverse);
  // Turns the colours of `palette` into their greys, (30 R + 59 G + 11 B) / 100; `set`
  // bit 0 writes the DAC, bit 1 the table.
  static void Gray(int16_t speed, int16_t set);
  // Number of distinct non-zero pixel values in a rectangle of a page, or in a block.
  static int16_t ColorCount(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* screen);
  static int16_t ColorCount(const uint8_t* image, int32_t len);
  // Replaces colour c1 by c2 in a rectangle of a page, or in a block.
  static void ColorChange(uint8_t c1, uint8_t c2, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t* screen);
  static void ColorChange(uint8_t c1, uint8_t c2, uint8_t* image, int32_t len);

 private:
  uint8_t oldMode;
  uint8_t crntMode;
};

}  // namespace wormpit
