#include "screen/pick_list.h"

#include "screen/keyboard.h"

static void WriteItem(const PickListSpec& list, int item, Colors colors) {
  MoveCursor(list.x, static_cast<uint8_t>(list.y0 + item));
  SetColors(colors.fg, colors.bg);
  WriteText(list.items[static_cast<std::size_t>(item - 1)]);
}

std::optional<int> PickList(const PickListSpec& list) {
  if (list.saves) SaveBox(SavedRect(*list.window));
  if (list.window != nullptr) {
    DrawWindow(*list.window);
    if (!list.title.empty()) {
      MoveCursor(list.titleX, list.titleY);
      SetColors(list.titleColors.fg, list.titleColors.bg);
      WriteText(list.title);
    }
  }
  const int n = static_cast<int>(list.items.size());
  for (int i = 1; i <= n; ++i) WriteItem(list, i, list.normal);
  int current = 1;
  WriteItem(list, current, list.highlight);

  for (;;) {
    const uint8_t key = GetKey();
    // Every key first rewrites the current item in the normal colours.
    WriteItem(list, current, list.normal);
    if (key == 80) {
      current = current == n ? 1 : current + 1;
    } else if (key == 72) {
      current = current == 1 ? n : current - 1;
    } else if (key == 27) {
      if (list.esc == EscRule::ChooseItem) return list.escItem;
      if (list.esc == EscRule::Abandon) return std::nullopt;
    }
    WriteItem(list, current, list.highlight);
    if (key == 13) break;
  }
  if (list.saves) RestoreBox(SavedRect(*list.window));
  return current;
}
