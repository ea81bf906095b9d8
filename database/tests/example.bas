DECLARE SUB Greet (BYVAL who AS STRING)
SUB Greet (BYVAL who AS STRING)
    ShowMessage("Hello, " + who)
    count++
    total = count++
END SUB
