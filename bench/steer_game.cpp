// steer_game: plays a long two-player game headless, steering both worms to stay alive, and
// records it (`--record FILE`) as a keys file for the benchmark of real play.
//
//   steer_game --headless --data DIR --seed N --record OUT.keys --time-limit MS
//
// It takes the game's own options and runs the game itself in this process. Between two ticks
// it looks at the game's state, works out the obstacles, food and items the next ticks drop
// (the game's random generator is known), and, for each worm, picks the turn whose next few
// moves stay clear and lead to open space and food. Its choices go in as live keys, so the
// record replays to the same game.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/options.h"
#include "game/random.h"
#include "game/state.h"
#include "wormpit/pc/wait_service.h"
#include "wormpit/runtime/output_line.h"
#include "wormpit/runtime/program.h"
#include "wormpit/runtime/session.h"

namespace {

constexpr int kLookahead = 5;  // moves searched ahead
constexpr int kAreaCap = 160;  // open cells counted ahead of a path's end

constexpr int64_t kTickWaitMs = 30;  // a wait this long or longer ends a tick

// The title menu's keys: Space chooses two players, Enter starts.
constexpr uint16_t kSpace = 57, kEnter = 28;

struct Direction {
  int dc, dr;
};
constexpr std::array<Direction, 4> kDirections{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};  // up, down, left, right

// The game's random generator, copied, to draw what the next ticks drop.
struct Generator {
  uint32_t state;
  int16_t random(int16_t n) {
    state = state * 22695477u + 1u;
    const int32_t r = static_cast<int32_t>((state >> 16) & 0x7FFF);
    return static_cast<int16_t>((r * n) / 32768);
  }
  int drop_position() {
    const int row = random(22);
    const int column = random(38);
    return 81 + 40 * row + column;
  }
};

// The grid as it will be at the start of each of the next ticks, after its drops (as long as
// no item is taken, which draws from the generator too).
struct Forecast {
  std::array<std::array<int8_t, game::kCells>, kLookahead + 1> grid{};
};

Forecast forecast() {
  Forecast f;
  Generator g{game::RandomState()};
  std::copy(game::map, game::map + game::kCells, f.grid[0].begin());
  for (int tick = 1; tick <= kLookahead; ++tick) {
    f.grid[tick] = f.grid[tick - 1];
    if (g.random(10) == 0) f.grid[tick][g.drop_position()] = game::kObstacle;
    if (g.random(50) == 0) f.grid[tick][g.drop_position()] = game::kFood;
    if (g.random(200) == 0) f.grid[tick][g.drop_position()] = game::kItem;
  }
  return f;
}

bool inside(int c, int r) { return c >= 0 && c < game::kColumns && r >= 0 && r < game::kRows; }

// Cells the other worm holds after its next move, or may move its head into.
using Blocked = std::array<bool, game::kCells>;

Blocked blocked_by(const game::Worm& other) {
  Blocked b{};
  if (other.life == 0) return b;
  // Its tail moves on, unless it has just eaten: the new segment stays where the tail is.
  const game::ru& tail = other.body[other.len - 1];
  const bool grows = tail.ox == tail.x && tail.oy == tail.y;
  for (int j = 0; j < (grows ? other.len : other.len - 1); ++j) {
    const int c = other.body[j].x / game::kCell, r = other.body[j].y / game::kCell;
    if (inside(c, r)) b[r * game::kColumns + c] = true;
  }
  if (other.delay != 0) return b;
  const int hc = other.body[0].x / game::kCell, hr = other.body[0].y / game::kCell;
  for (const Direction& d : kDirections) {
    if (inside(hc + d.dc, hr + d.dr)) b[(hr + d.dr) * game::kColumns + hc + d.dc] = true;
  }
  return b;
}

bool free_cell(int8_t code) { return code == game::kEmpty || code == game::kFood; }

// Open cells reachable from (c, r) on a grid, up to the cap.
int open_area(const std::array<int8_t, game::kCells>& grid, const Blocked& blocked, int c, int r) {
  std::array<bool, game::kCells> seen{};
  std::vector<int> queue{r * game::kColumns + c};
  seen[queue[0]] = true;
  size_t next = 0;
  int nearest_food = 0;
  while (next < queue.size() && static_cast<int>(queue.size()) < kAreaCap) {
    const int cell = queue[next++];
    if (grid[cell] == game::kFood && nearest_food == 0) nearest_food = static_cast<int>(next);
    for (const Direction& d : kDirections) {
      const int nc = cell % game::kColumns + d.dc, nr = cell / game::kColumns + d.dr;
      if (!inside(nc, nr)) continue;
      const int n = nr * game::kColumns + nc;
      if (seen[n] || blocked[n] || !free_cell(grid[n])) continue;
      seen[n] = true;
      queue.push_back(n);
    }
  }
  // Food close by is worth more than a little room: eating clears the obstacles around.
  const int food = nearest_food == 0 ? 0 : 200 - std::min(nearest_food, 150);
  return static_cast<int>(queue.size()) + food;
}

struct Plan {
  int score = -1;
  int first = -1;  // the direction of the first move
};

// The best score of the moves from (c, r) going (dc, dr), `depth` ticks from now.
int search(const Forecast& f, const Blocked& blocked, int c, int r, int dc, int dr, int depth, int eaten) {
  if (depth > kLookahead) return 1000 * kLookahead + eaten * 300 + open_area(f.grid[kLookahead], blocked, c, r);
  int best = 1000 * (depth - 1);  // dies at this depth
  for (const Direction& d : kDirections) {
    if (d.dc == -dc && d.dr == -dr) continue;  // a worm cannot turn back
    const int nc = c + d.dc, nr = r + d.dr;
    if (!inside(nc, nr)) continue;
    const int cell = nr * game::kColumns + nc;
    const int8_t code = f.grid[depth][cell];
    if (!free_cell(code) || blocked[cell]) continue;
    best = std::max(best, search(f, blocked, nc, nr, d.dc, d.dr, depth + 1, eaten + (code == game::kFood)));
  }
  return best;
}

Plan plan(const Forecast& f, const game::Worm& w, const Blocked& blocked) {
  const int c = w.body[0].x / game::kCell, r = w.body[0].y / game::kCell;
  const int dc = w.dx / game::kCell, dr = w.dy / game::kCell;
  Plan best;
  for (int i = 0; i < 4; ++i) {
    const Direction& d = kDirections[i];
    if (d.dc == -dc && d.dr == -dr) continue;
    const int nc = c + d.dc, nr = r + d.dr;
    if (!inside(nc, nr)) continue;
    const int cell = nr * game::kColumns + nc;
    const int8_t code = f.grid[1][cell];
    if (!free_cell(code) || blocked[cell]) continue;
    // Going on straight costs no key; between equals it wins.
    const bool straight = d.dc == dc && d.dr == dr;
    const int score = search(f, blocked, nc, nr, d.dc, d.dr, 2, code == game::kFood) * 2 + straight;
    if (score > best.score) best = {score, i};
  }
  return best;
}

// Between ticks, presses and releases each worm's keys for its next move.
class Steering final : public pc::WaitService {
 public:
  explicit Steering(pc::Session& session) : session_(session) {}

  pc::Time now() override { return session_.now(); }
  void idle() override {
    press_menu_keys();
    session_.idle();
  }
  // A tick ends in the game's one long wait (its delay of 40 or 70 ms). The keys go in at the
  // next whole millisecond, after every poll point of the tick, so that a replay, which
  // delivers a record's key at the first poll point of its millisecond, gives them to the
  // same tick.
  void wait_until(pc::Time deadline) override {
    press_menu_keys();
    if (deadline - session_.now() >= pc::ms_to_time(kTickWaitMs) && in_play()) {
      // Two: the record counts from the session's start, a fraction of one off the clock.
      session_.wait_until(pc::ms_to_time(pc::time_to_ms(session_.now()) + 2));
      steer();
    }
    session_.wait_until(deadline);
  }
  bool quit_requested() const override { return session_.quit_requested(); }
  void set_cursor_visible(bool visible) override { session_.set_cursor_visible(visible); }

 private:
  struct Held {
    uint16_t code = 0;
  };

  void key_at(int64_t ms, uint16_t code, bool down, int step) {
    if (menu_step_ == step && session_.now() >= pc::ms_to_time(ms)) {
      session_.host_key(code, down);
      ++menu_step_;
    }
  }

  void press_menu_keys() {
    key_at(600, kSpace, true, 0);
    key_at(650, kSpace, false, 1);
    key_at(900, kEnter, true, 2);
    key_at(950, kEnter, false, 3);
  }

  bool in_play() const {
    return menu_step_ == 4 && game::map != nullptr && (game::blueLife != 0 || game::redLife != 0);
  }

  void steer() {
    // Once a tick: every tick draws from the generator and moves the worms.
    const uint64_t signature = state_signature();
    if (signature == last_signature_) return;
    last_signature_ = signature;
    const Forecast f = forecast();
    steer_worm(f, game::blue, blocked_by(game::red), held_[0]);
    steer_worm(f, game::red, blocked_by(game::blue), held_[1]);
  }

  static uint64_t state_signature() {
    uint64_t h = game::RandomState();
    for (const game::Worm* w : {&game::blue, &game::red}) {
      for (int v : {int{w->body[0].x}, int{w->body[0].y}, int{w->dx}, int{w->dy}, int{w->life}, int{w->delay}}) {
        h = h * 1000003u + static_cast<uint16_t>(v);
      }
    }
    return h;
  }

  void steer_worm(const Forecast& f, const game::Worm& w, const Blocked& blocked, Held& held) {
    if (w.life == 0 || w.delay != 0) return;
    const Plan p = plan(f, w, blocked);
    if (p.first < 0) return;  // nowhere to go: it goes on
    const std::array<uint16_t, 4> keys{w.keyUp, w.keyDown, w.keyLeft, w.keyRight};
    const uint16_t wanted = keys[static_cast<size_t>(p.first)];
    if (wanted == held.code) return;
    if (held.code != 0) session_.host_key(held.code, false);
    session_.host_key(wanted, true);
    held.code = wanted;
  }

  pc::Session& session_;
  int menu_step_ = 0;
  uint64_t last_signature_ = 0;
  std::array<Held, 2> held_{};
};

}  // namespace

int main(int argc, char** argv) {
  pc::watch_standard_output();
  const std::string usage = std::string("usage: steer_game [the game's options]\n") + pc::platform_options_help() +
                            game::game_options_help();
  game::GameOptions options;
  return pc::run_program(argc, argv, usage, game::game_option_set(options), [&options](pc::Session& session) {
    Steering steering(session);
    pc::set_wait_service(&steering);
    const int status = game::RunGame(session, options);
    pc::set_wait_service(&session);
    return status;
  });
}
