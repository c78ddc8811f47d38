#pragma once
// A text control bound to a piece of a component's state: the value it shows, and the change that
// writes the typed text back. One binding per field instead of one hand-written lambda each:
//
//   const State<Draft> draft = useState(Draft{});
//   h("input", bound(bindText(draft, &Draft::title)))
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/view/hooks.h"

namespace tw::view {

struct TextBinding {
  std::string value;
  std::function<void(const std::string&)> onChange;
};

inline TextBinding bindText(const State<std::string>& state) {
  return {state.get(), [state](const std::string& next) { state.set(next); }};
}

// One text member of a state record.
template <class Record>
TextBinding bindText(const State<Record>& state, std::string Record::*member) {
  return {state.get().*member, [state, member](const std::string& next) {
            state.update([&](Record record) {
              record.*member = next;
              return record;
            });
          }};
}

// The props that show the binding in an input and write back what is typed.
inline std::vector<Prop> bound(TextBinding binding) {
  std::vector<Prop> props;
  props.push_back(value(std::move(binding.value)));
  props.push_back(onInput(std::move(binding.onChange)));
  return props;
}

}  // namespace tw::view
