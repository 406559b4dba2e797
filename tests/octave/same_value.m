## -*- texinfo -*-
## ok = same_value (a, b): whether a and b are the same value, class and size
## included, looking through cells and structs; NaNs are equal, function
## handles are compared by their text (an anonymous function made twice is
## never isequal to itself).
function ok = same_value (a, b)
  ok = strcmp (class (a), class (b)) && isequal (size (a), size (b));
  if (! ok)
    return;
  elseif (is_function_handle (a))
    ok = strcmp (func2str (a), func2str (b));
  elseif (iscell (a))
    for k = 1:numel (a)
      ok = ok && same_value (a{k}, b{k});
    endfor
  elseif (isstruct (a))
    ok = isequal (fieldnames (a), fieldnames (b)) && same_value (struct2cell (a(:)), struct2cell (b(:)));
  else
    ok = isequaln (a, b) && issparse (a) == issparse (b) && iscomplex (a) == iscomplex (b);
  endif
endfunction
