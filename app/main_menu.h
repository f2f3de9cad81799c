// The main menu loop: returns only when the user asks for a plot while there
// are points; Quit and the out-of-memory stop end the program.
#pragma once

void main_menu();
