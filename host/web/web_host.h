// The browser host: the emulated PC in a canvas of a web page. The program
// runs unchanged in a worker thread of its own; the page's thread draws,
// sounds and takes the keyboard and the mouse.
//
// Program thread (this Host): each idle takes what the page sent (through
// the WebInbox), shows the screen if it changed (the rows of the picture
// that changed, sent to the page, which copies them out before it draws),
// hands input over through the shared queue, and sleeps on the inbox's word
// as long as the queue allows; a key from the page ends that wait at once.
//
// Page thread: the functions web_* below, exported to the page's script.
// They only translate and queue: nothing of the program's runs there.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host.h"

// For host/web_main.cpp: the host of this page.
std::unique_ptr<Host> make_web_host();

extern "C" {
// A key pressed (or repeating) and released on the canvas: the event's code
// and key as UTF-8 and its modifiers (kWeb* of web_keys.h). Returns bit 0
// set when the page should keep the key from the browser, bit 1 when a
// keystroke went to the program.
int web_key_down(const char* code, const char* key, std::uint32_t modifiers);
void web_key_up(const char* code, std::uint32_t modifiers);
// The canvas lost the keyboard's focus.
void web_focus_lost();
// Text pasted on the canvas (or dropped there as text), as UTF-8: it goes to
// the program as the keys that type it (host/keys/pasted_text.h).
void web_paste(const char* utf8);
// The mouse on the canvas: the buttons held (the event's buttons: 1 left,
// 2 right, 4 middle) and where, in the canvas's device pixels.
void web_pointer(std::uint32_t buttons, double x, double y);
// The canvas's size in device pixels.
void web_output_size(std::int32_t width, std::int32_t height);
// The page is hidden (1: nothing is drawn, and the program sleeps until the
// page sends something) or shows again (0).
void web_visibility(std::int32_t hidden);
// The page waits for frames on this note from now on (Atomics.waitAsync):
// the count of frames sent, then the 13 arguments of the page's present.
std::int32_t* web_frame_note();
// The page has copied the frame it was last sent.
void web_frame_taken();
// The page asks for report `id` once the program waits for input with
// nothing left to hand over and the screen shown is up to date.
void web_request_report(std::int32_t id);
// A file the page opened (web_files.h's WebImporter): begin with its name,
// first bytes (up to 128) and size (0: refused by them, read no more), then
// its bytes in parts while web_import_part answers 1, then end: 1 when it
// goes into the folder, under web_import_name() with web_import_size() bytes
// at web_import_bytes(); web_import_message() says why not, or what was
// left out. The results stay until the next import.
int web_import_begin(const char* name, const std::uint8_t* head, std::size_t head_size,
                     double size);
int web_import_part(const std::uint8_t* bytes, std::size_t size);
int web_import_end();
const char* web_import_name();
const char* web_import_bytes();
std::size_t web_import_size();
const char* web_import_message();
}
