#pragma once
#include <functional>
#include <utility>

namespace ps {

// The device's vibration motor: a phone's browser has one (navigator.vibrate), the desktop
// none, and then a buzz does nothing. The game decides when to buzz and whether the player
// wants it; this only counts the buzzes asked for, which the automation script sees.
class Haptics {
 public:
  using Motor = std::function<void(int milliseconds)>;

  // The app's motor; none (the default) keeps the device still.
  void SetMotor(Motor motor) { motor_ = std::move(motor); }
  bool present() const { return static_cast<bool>(motor_); }

  // One buzz of `milliseconds`.
  void Buzz(int milliseconds) {
    ++buzzes_;
    last_ = milliseconds;
    if (motor_) motor_(milliseconds);
  }
  int buzzes() const { return buzzes_; }
  int last() const { return last_; }

 private:
  Motor motor_;
  int buzzes_ = 0;
  int last_ = 0;
};

}  // namespace ps
