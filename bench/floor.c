/* The floor of the start-up figures: a program that prints one line, in the
   same harness as the program measured. */
#include <stdio.h>

int main(void) {
    fputs("ready\n", stdout);
    return 0;
}
