# Checking builds: the sanitizers and libFuzzer's instrumentation, for every target made after
# this point.
if(KELVO_SANITIZE)
    add_compile_options(-fsanitize=${KELVO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${KELVO_SANITIZE})
endif()
if(KELVO_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
