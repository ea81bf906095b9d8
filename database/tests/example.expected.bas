REM DECLARE SUB Greet (BYVAL who AS STRING)
SUB Greet (who AS STRING)
    MsgBox("Hello, " + who)
    INC count
    total = count++
END SUB
