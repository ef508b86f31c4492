# Writes SCRIPT, which gives the page the module WASM as base64.
execute_process(COMMAND base64 -w 0 ${WASM} OUTPUT_VARIABLE encoded COMMAND_ERROR_IS_FATAL ANY)
file(WRITE ${SCRIPT} "// Made by the build from zevlist.wasm: the listing's core, in base64.\n"
    "\"use strict\";\nconst ZEVLIST_WASM = \"${encoded}\";\n")
