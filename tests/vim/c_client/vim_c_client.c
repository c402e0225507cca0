/*
 * A small C program on the VIM library: it checks that the calls refuse
 * to work before the library is initialised, initialises it, logs in to
 * the post office named by its arguments (directory, name, password),
 * prints the status texts of a refused and of a good log-in and the
 * entity's name, checks that such a log-in composes no message, closes the
 * session and terminates the library.
 * Exit codes: 0 done, 1 a call answered what it should not, 2 usage.
 */

#include <stdio.h>
#include <string.h>

#include "vim/vim.h"

static int failures = 0;

static void Expect(int condition, const char* what) {
  if (!condition) {
    printf("unexpected: %s\n", what);
    ++failures;
  }
}

static void PrintStatus(const char* label, VimStatus status) {
  char text[80];
  char extended[80];
  VimStatus answered = VIMStatusText(status, sizeof text, text, sizeof extended, extended);
  Expect(answered == 0, "VIMStatusText answers 0");
  printf("%s: %u %d \"%s\" \"%s\"\n", label, (unsigned)VIM_STATUS_CODE(status), (int)VIM_ENGINE_CODE(status), text,
         extended);
}

static void CheckUninitialised(void) {
  char text[8] = "x";
  VimAddress address;
  VimAttrDesc item;
  VimHandle session = 99;
  memset(&address, 0, sizeof address);
  item.selector = 2;
  item.size = sizeof address;
  item.buffer = &address;
  Expect(VIMOpenSession("x", "y", "z", 100, 17, &session) == 1 && session == VIM_NO_HANDLE,
         "VIMOpenSession before VIMInitialize");
  Expect(VIMQueryCapability(72, sizeof text, text) == 1, "VIMQueryCapability before VIMInitialize");
  Expect(VIMStatusText(0, sizeof text, text, 0, NULL) == 1, "VIMStatusText before VIMInitialize");
  Expect(VIMGetEntityName(VIM_NO_HANDLE, &address) == 1, "VIMGetEntityName before VIMInitialize");
  Expect(VIMGetSessionAttributes(1, 1, &item) == 1, "VIMGetSessionAttributes before VIMInitialize");
  Expect(VIMCloseSession(1) == 1, "VIMCloseSession before VIMInitialize");
  Expect(VIMTerminate() == 1, "VIMTerminate before VIMInitialize");
  Expect(strcmp(text, "x") == 0, "nothing written before VIMInitialize");
}

int main(int argc, char** argv) {
  VimHandle session = VIM_NO_HANDLE;
  VimHandle draft = VIM_NO_HANDLE;
  VimAddress entity;
  VimStatus status;
  if (argc != 4) {
    fprintf(stderr, "usage: vim_c_client directory name password\n");
    return 2;
  }
  CheckUninitialised();

  status = VIMInitialize();
  Expect(status == 0, "VIMInitialize answers 0");
  status = VIMOpenSession(argv[1], argv[2], "not the password", 100, 17, &session);
  Expect(session == VIM_NO_HANDLE, "a refused log-in hands out no session");
  PrintStatus("refused", status);

  status = VIMOpenSession(argv[1], argv[2], argv[3], 100, 17, &session);
  PrintStatus("open", status);
  if (status == 0) {
    memset(&entity, 0, sizeof entity);
    Expect(VIMGetEntityName(session, &entity) == 0, "VIMGetEntityName answers 0");
    printf("entity: %s\n", entity.address);
    draft = 99;
    Expect(VIMCreateMessage(session, "VIM_MAIL", &draft) == 0xFFF3000Au && draft == VIM_NO_HANDLE,
           "the post office's own log-in composes no message");
    Expect(VIMCloseSession(session) == 0, "VIMCloseSession answers 0");
    Expect(VIMCloseSession(session) == 10, "a closed session answers 10");
  }
  Expect(VIMTerminate() == 0, "VIMTerminate answers 0");
  printf("done\n");
  return failures == 0 ? 0 : 1;
}
