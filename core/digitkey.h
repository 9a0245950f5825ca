#pragma once
// The key filter of numeric edit fields.

// `key` when it is a digit or Backspace (8); the character 0, which discards the keystroke,
// for every other key.
char DigitKeyFilter(char key);
