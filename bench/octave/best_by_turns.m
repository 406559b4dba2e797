## [tf, tg] = best_by_turns (n, f, g): the best times of f and g run by
## turns, each result released outside the timing: on a shared machine, this
## compares the two under the same load.
function [tf, tg] = best_by_turns (n, f, g)
  tf = tg = Inf;
  for k = 1:n
    tic; y = f (); tf = min (tf, toc); clear y
    tic; y = g (); tg = min (tg, toc); clear y
  endfor
endfunction
