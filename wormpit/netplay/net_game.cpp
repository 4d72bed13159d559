#include "wormpit/netplay/net_game.h"

#include <algorithm>
#include <cstdio>

#include "wormpit/pc/files.h"

namespace netplay {

using net::Message;
using net::Player;
using net::Role;
using net::Type;

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kPingSamples = 5;
// The client's own pace of messages, below the server's limit of 400 a second, so a fast
// headless game is slowed rather than cut off.
constexpr double kMessagesPerSecond = 300;
constexpr double kBurst = 300;
// While emulated time runs faster than the wall clock (headless), horizons go out no more
// often than this: the one sent on reaching the limit lets the other end on.
constexpr auto kHorizonWallSpacing = std::chrono::milliseconds(4);

Player other(Player p) { return p == Player::Blue ? Player::Red : Player::Blue; }

}  // namespace

int auto_delay_ms(int round_trip_ms) {
  // One way is half the round trip; a quarter of it again for jitter.
  const int one_way = (round_trip_ms + 1) / 2;
  return std::clamp(one_way + round_trip_ms / 4 + static_cast<int>(kHorizonEveryMs) + kPaceMarginMs, 10, 1000);
}

uint64_t data_files_digest(const std::vector<std::string>& names) {
  uint64_t digest = net::fnv1a("");
  for (const std::string& name : names) {
    digest = net::fnv1a(name + '\0', digest);
    std::FILE* f = pc::open_file(name, "rb");
    if (!f) {
      digest = net::fnv1a("missing", digest);
      continue;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) digest = net::fnv1a(std::string_view(buf, n), digest);
    std::fclose(f);
  }
  return digest;
}

NetGame::NetGame(pc::Session& session, NetConfig config)
    : session_(session), config_(std::move(config)), local_(net::player_for(config_.role)) {}

NetGame::~NetGame() { session_.set_input_gate(nullptr); }

void NetGame::send(const Message& m) {
  // The client's own rate: wait (hearing the server meanwhile) for the bucket to refill.
  const Clock::time_point now = Clock::now();
  tokens_ = std::min(kBurst, tokens_ + std::chrono::duration<double>(now - tokens_at_).count() * kMessagesPerSecond);
  tokens_at_ = now;
  if (tokens_ < 1) {
    const auto wait = std::chrono::duration<double>((1 - tokens_) / kMessagesPerSecond);
    receive(link_.poll(static_cast<int>(wait.count() * 1000) + 1));
    tokens_ = 1;
    tokens_at_ = Clock::now();
  }
  tokens_ -= 1;
  link_.send(net::format_message(m));
  last_sent_ = Clock::now();
}

void NetGame::send_horizon(Message horizon) {
  if (unsent_digest_) {
    horizon.tick = unsent_digest_->ms;
    horizon.digest = unsent_digest_->digest;
    unsent_digest_.reset();
  }
  send(horizon);
  last_horizon_ = last_sent_;
}

std::optional<Message> NetGame::next_before_play(int timeout_ms, std::string& error) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    for (const std::string& text : link_.poll(50)) {
      std::string fault;
      std::optional<Message> m = net::parse_server_message(text, fault);
      if (m) pending_.push_back(*m);
    }
    if (!pending_.empty()) {
      const Message m = pending_.front();
      pending_.erase(pending_.begin());
      return m;
    }
    if (!link_.connected()) {
      error = "the server " + config_.server + " ended the connection (" + link_.closed_reason() + ")";
      return std::nullopt;
    }
    session_.serve_host();  // a closed window ends the program here
    if (timeout_ms >= 0 && Clock::now() > deadline) {
      error = "no answer from the server " + config_.server;
      return std::nullopt;
    }
  }
}

bool NetGame::agree(const Message& theirs, std::string& error) {
  const std::string who = net::player_name(theirs.sender.value_or(Player::Blue));
  if (theirs.text != config_.version) {
    error = who + " plays wormpit " + theirs.text + ", this is wormpit " + config_.version;
  } else if (theirs.digest != config_.data_digest) {
    error = who + "'s data files differ from these (the digests of the eleven files are not the same)";
  } else {
    return true;
  }
  if (local_) {
    Message end;
    end.type = Type::End;
    end.text = "refused: " + error;
    send(end);
    link_.close(1000);
  }
  return false;
}

bool NetGame::handshake(std::string& error) {
  Message hello;
  hello.type = Type::Hello;
  hello.role = config_.role;
  hello.room = config_.room;
  link_.send(net::format_message(hello));
  std::optional<Message> answer = next_before_play(kAnswerTimeoutMs, error);
  if (!answer) return false;
  if (answer->type == Type::Refused) {
    error = answer->text;
    return false;
  }
  if (answer->type != Type::Welcome) {
    error = "the server " + config_.server + " did not welcome us";
    return false;
  }
  if (local_ == Player::Blue)
    std::fprintf(stderr, "wormpit: room %s is open on %s, waiting for red\n", config_.room.c_str(), config_.server.c_str());
  if (!local_) std::fprintf(stderr, "wormpit: watching room %s on %s\n", config_.room.c_str(), config_.server.c_str());
  const int own_round_trip = std::max(0, link_.round_trip_ms(kPingSamples, kAnswerTimeoutMs));
  Message ours;
  ours.type = Type::Agree;
  ours.text = config_.version;
  ours.digest = config_.data_digest;
  ours.round_trip_ms = std::min(own_round_trip, net::kMaxRoundTripMs);

  // Blue speaks when red is there (and hears red's answer); red at once; a watcher listens.
  if (local_ == Player::Red) send(ours);
  std::optional<Message> blues_agree, reds_agree;
  bool joined = local_ != Player::Blue;
  if (local_ == Player::Blue) session_.show_note("waiting for red...");
  while (true) {
    std::optional<Message> m = next_before_play(-1, error);
    if (!m) return false;
    if (m->type == Type::Joined && m->player == Player::Red && local_ == Player::Blue) {
      joined = true;
      send(ours);
    } else if (m->type == Type::Agree && m->sender) {
      (*m->sender == Player::Blue ? blues_agree : reds_agree) = *m;
      if (*m->sender == other(local_.value_or(Player::Red)) && !agree(*m, error)) return false;
    } else if (m->type == Type::End && m->sender) {
      error = m->text;
      return false;
    } else if (m->type == Type::Left) {
      error = std::string(net::player_name(*m->player)) + " left";
      return false;
    } else if (m->type == Type::Start && local_ != Player::Blue) {
      seed_ = m->seed;
      session_.set_time_of_day(m->time_of_day);
      // The players' delay, from blue's round trip and red's: a watcher's own plays no part.
      const int blues = blues_agree ? blues_agree->round_trip_ms : 0;
      const int reds = local_ ? own_round_trip : (reds_agree ? reds_agree->round_trip_ms : 0);
      delay_from(reds, blues);
      return true;
    }
    if (local_ == Player::Blue && joined && reds_agree) break;
  }
  // The host's seed: its --seed, else one of this moment's.
  seed_ = config_.seed.value_or(static_cast<uint32_t>(Clock::now().time_since_epoch().count() ^
                                                      std::chrono::system_clock::now().time_since_epoch().count()));
  Message start;
  start.type = Type::Start;
  start.seed = seed_;
  start.time_of_day = session_.time_of_day();
  send(start);
  delay_from(own_round_trip, reds_agree->round_trip_ms);
  return true;
}

void NetGame::delay_from(int own_round_trip, int their_round_trip) {
  const int delay = config_.delay_ms.value_or(auto_delay_ms(own_round_trip + their_round_trip));
  lockstep_.emplace(local_, delay);
}

bool NetGame::start(std::string& error) {
  if (!link_.connect(config_.server, kConnectTimeoutMs, error)) return false;
  tokens_ = kBurst;
  tokens_at_ = Clock::now();
  if (!handshake(error)) return false;
  last_heard_ = Clock::now();
  const std::string place = local_ ? std::string("playing ") + net::player_name(*local_) : "watching";
  std::fprintf(stderr, "wormpit: the game begins in room %s: %s, input delay %d ms\n", config_.room.c_str(),
               place.c_str(), delay_ms());
  session_.show_note(place);
  session_.set_input_gate(this);
  // What came right behind the start belongs to the game.
  std::vector<Message> early;
  early.swap(pending_);
  for (const Message& m : early) handle(m);
  return true;
}

void NetGame::local_key(int64_t ms, uint16_t code, bool down) {
  if (ended_ || !lockstep_) return;
  if (const std::optional<Message> m = lockstep_->local_key(ms, code, down)) send(*m);
}

void NetGame::receive(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    std::string fault;
    const std::optional<Message> m = net::parse_server_message(text, fault);
    if (!m) {
      ++left_out_;
      continue;
    }
    if (!lockstep_) {
      pending_.push_back(*m);
      continue;
    }
    handle(*m);
  }
}

void NetGame::handle(const Message& m) {
  if (m.sender) last_heard_ = Clock::now();
  std::string fault;
  switch (m.type) {
    case Type::Input:
      if (!lockstep_->remote(m, fault)) ++left_out_;
      break;
    case Type::Horizon:
      if (!lockstep_->remote(m, fault)) ++left_out_;
      else if (m.tick) remote_digest(*m.sender, *m.tick, m.digest);
      break;
    case Type::Digest:
      remote_digest(*m.sender, m.ms, m.digest);
      break;
    case Type::End:
      if (m.sender && (!local_ || *m.sender != *local_)) {
        // The sender's last horizon stands: this end plays up to it, then ends.
        if (!peer_end_) peer_end_ = m.text;
        if (m.text.rfind("out of step", 0) == 0) end_game(m.text, 1, false);
      }
      break;
    case Type::Left:
      if (!peer_end_) peer_end_ = std::string(net::player_name(*m.player)) + " left";
      break;
    default:
      break;  // the agreement's messages once more, a watcher coming: nothing for the game
  }
}

void NetGame::remote_digest(Player player, int64_t tick, uint64_t digest) {
  if (const std::optional<int64_t> differs = lockstep_->remote_digest(player, tick, digest))
    end_game("out of step at tick " + std::to_string(*differs), 1, true);
}

void NetGame::end_game(const std::string& why, int status, bool tell) {
  if (ended_) return;
  ended_ = true;
  status_ = std::max(status_, status);
  std::fprintf(stderr, "wormpit: %s\n", why.c_str());
  session_.show_note(why);
  if (tell && local_ && link_.connected()) {
    Message end;
    end.type = Type::End;
    end.text = why;
    send(end);
  }
  if (status != 0) {
    session_.request_quit();
    return;
  }
  // The other has gone with every key it will send known: the stream ends at the horizon this
  // end reached, where the record's end line puts a replay's end too.
  session_.play_end(lockstep_->limit_ms());
}

void NetGame::poll(int64_t now_ms) {
  now_ms_ = now_ms;
  if (ended_ || !lockstep_) return;
  receive(link_.poll(0));
  if (!link_.connected() && !peer_end_) peer_end_ = "lost the server " + config_.server + " (" + link_.closed_reason() + ")";
  const bool spaced = Clock::now() - last_horizon_ >= kHorizonWallSpacing;
  if (spaced) {
    if (const std::optional<Message> h = lockstep_->local_horizon(now_ms, kHorizonEveryMs)) send_horizon(*h);
  }
  for (const StreamKey& k : lockstep_->take_due(net::kMaxMs)) session_.play_key(k.ms, k.code, k.down);
}

int64_t NetGame::limit_ms() {
  if (ended_ || !lockstep_) return net::kMaxMs;
  return lockstep_->limit_ms();
}

void NetGame::wait(int timeout_ms) {
  if (ended_ || !lockstep_) return;
  // Standing at the limit: the other end hears our horizon now, not at the next spacing, once
  // it moved by the spacing. (An end that answered every horizon of the other's it waits for
  // with one of its own would send twice as many.) Below a delay that small the spacing is
  // the delay's less one, so two ends at their limits never wait on each other.
  const int64_t every_ms = std::clamp<int64_t>(lockstep_->delay_ms() - 1, 0, kHorizonEveryMs);
  if (const std::optional<Message> h = lockstep_->local_horizon(now_ms_, every_ms, Clock::now() - last_sent_ > std::chrono::milliseconds(kKeepAliveMs)))
    send_horizon(*h);
  const Clock::time_point start = Clock::now();
  receive(link_.poll(timeout_ms));
  stalled_ += Clock::now() - start;
  for (const StreamKey& k : lockstep_->take_due(net::kMaxMs)) session_.play_key(k.ms, k.code, k.down);
  // Time stands at the limit when the last millisecond before it is reached.
  if (lockstep_->limit_ms() - 1 > now_ms_) return;
  const Player awaited = local_ ? other(*local_) : lockstep_->waiting_for();
  if (peer_end_) return end_game(*peer_end_, 0, false);
  if (Clock::now() - last_heard_ > std::chrono::milliseconds(kPeerSilentMs))
    return end_game(std::string(net::player_name(awaited)) + " left", 0, false);
  if (Clock::now() - last_note_ > std::chrono::seconds(2)) {
    session_.show_note(std::string("waiting for ") + net::player_name(awaited) + "...");
    last_note_ = Clock::now();
  }
}

void NetGame::tick(int64_t tick, uint64_t digest) {
  if (ended_ || !lockstep_) return;
  Message m;
  m.type = Type::Digest;
  m.ms = tick;
  m.digest = digest;
  // The digest goes with the next horizon; on its own only when a second tick came first (a
  // game running faster than the wall clock).
  if (local_) {
    if (unsent_digest_) send(*unsent_digest_);
    unsent_digest_ = m;
  }
  if (const std::optional<int64_t> differs = lockstep_->local_digest(tick, digest))
    end_game("out of step at tick " + std::to_string(*differs), 1, true);
}

void NetGame::finish() {
  session_.set_input_gate(nullptr);
  if (!link_.connected()) return;
  if (local_ && !ended_) {
    // Our last horizon first, so the other end plays up to where we stopped.
    if (lockstep_) {
      if (const std::optional<Message> h = lockstep_->local_horizon(now_ms_, 0, true)) send_horizon(*h);
    }
    Message end;
    end.type = Type::End;
    end.text = std::string(net::player_name(*local_)) + " left";
    send(end);
  }
  link_.close(1000);
}

}  // namespace netplay
