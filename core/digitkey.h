#pragma once
// The key filter of numeric edit fields. Which fields use it is the windows' business.

// `key` when it is a digit or Backspace (8); the character 0, which discards the keystroke,
// for every other key.
char DigitKeyFilter(char key);
