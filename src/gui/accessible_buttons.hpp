#pragma once

// What a screen reader sees of the main window's check box and radio
// buttons, and what its actions on them do.

namespace quorvane {

// Makes the "Press" and "Toggle" actions of a screen reader on every check
// box and radio button act as a click does: the button's command runs, as
// for the mouse or the keyboard. Qt's own toggle action only flips the
// state, which leaves the command unrun (a ticked "Include subfolders"
// without the rescan that belongs to it). Changes of state made by the
// program itself still run nothing. Call before the first button is shown
// to a screen reader; later calls do nothing.
void make_button_actions_click();

}  // namespace quorvane
